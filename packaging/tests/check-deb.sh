#!/bin/sh
# Builds the Debian packages from this build tree: the program, the sample
# course, and a course package from a course folder made here. Checks their
# control fields and files, that lintian finds no error or warning in any, and
# that the two course packages cannot be installed together. Then unpacks the
# program and the sample course into a scratch root and starts the program
# there through its bin/ symlink on a virtual X display: it must find the
# course beside its real path and show the title page, compared with the same
# page drawn by mutool.
#   check-deb.sh <build dir> <version> <program dir> <built program dir>
# The last screenshot is kept as packaging_deb-screen.png in the working folder.
# Exits 77 (skipped) after all other checks pass when lintian is not installed.
set -eu
build=$1 version=$2 programdir=$3 built=$4
title_page=Pract/TitlistEl.pdf
shot="$(pwd)/packaging_deb-screen.png"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# --- build the packages from this tree (CPack's preinstall step finds it built)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; exit 1; }
deb="$tmp/out/lexaria_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { cat "$tmp/cpack.log"; ls "$tmp/out"; echo "FAIL: no $deb"; exit 1; }

course_package() { # <log> <packager arguments...>
  log=$1
  shift
  "$built/lexaria-course-package" --maintainer "Lexaria developers <developers@lexaria.org>" \
    --output "$tmp/out" "$@" </dev/null >"$tmp/$log" 2>&1
}
course_package sample.log --package lexaria-sample-course --title "the sample course" \
  --version "$version" "$built" ||
  { cat "$tmp/sample.log"; exit 1; }
sample="$tmp/out/lexaria-sample-course_${version}_all.deb"

# A lecturer's course: the sample's documents, one of them in another letter
# case, a stray file, and the course's texts.
course="$tmp/Физика 3"
mkdir -p "$course"
cp -r "$built/Pract" "$built/Lab" "$course/"
mv "$course/Lab/ferroPor.pdf" "$course/Lab/ferropor.pdf"
echo "notes" >"$course/Lab/notes.txt"
nbsp=$(printf '\302\240')
cat >"$course/course-texts.json" <<TEXTS
{"developer": "Разработчик: доцент кафедры физики А.${nbsp}Б.${nbsp}Иванова",
 "contact": "БГУ, физфак           кафедра физики           тел. 209-51-00",
 "reviewer1": "Кафедра физики БНТУ, профессор В.${nbsp}Г.${nbsp}Петров",
 "reviewer2": "Кафедра физики ГГУ, доцент Д.${nbsp}Е.${nbsp}Сидоров"}
TEXTS
course_package course.log --name physics-3 --title "Физика, часть 3" --version 2026.12.01.1 \
  "$course" || { cat "$tmp/course.log"; exit 1; }
real="$tmp/out/lexaria-course-physics-3_2026.12.01.1_all.deb"
[ -f "$real" ] || { cat "$tmp/course.log"; ls "$tmp/out"; echo "FAIL: no $real"; exit 1; }

# A course that is not ready gives no package.
rm "$course/Lab/Holpor.pdf"
if course_package broken.log --name broken --title broken "$course"; then
  fail "a course without Lab/Holpor.pdf was packaged"
fi
grep -q "✗ Lab/Holpor.pdf .*нет файла" "$tmp/broken.log" ||
  fail "the refusal does not show the check's table: $(cat "$tmp/broken.log")"
ls "$tmp/out"/lexaria-course-broken_* >/dev/null 2>&1 && fail "a package of the broken course is there"

# --- control fields
field() { dpkg-deb -f "$1" "$2"; }
expect() { # <deb> <field> <value>
  [ "$(field "$1" "$2")" = "$3" ] || fail "$(basename "$1"): $2: $(field "$1" "$2"), not $3"
}
expect "$deb" Package lexaria
expect "$deb" Version "$version"
expect "$deb" Section education
expect "$deb" Recommends fonts-wine
expect "$deb" Suggests "lexaria-sample-course | lexaria-course"
[ -n "$(field "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(field "$deb" Description)" ] || fail "no Description"
# Depends is what dpkg-shlibdeps found in the program (Qt's widgets and the C
# library) and Qt's translations.
depends=$(field "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6gui6 libqt6core6 qt6-translations-l10n; do
  echo "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib: $depends"
done
for course_deb in "$sample" "$real"; do
  expect "$course_deb" Architecture all
  expect "$course_deb" Depends lexaria
  for relation in Provides Conflicts Replaces; do
    expect "$course_deb" "$relation" lexaria-course
  done
done
expect "$sample" Package lexaria-sample-course
expect "$sample" Version "$version"
expect "$real" Package lexaria-course-physics-3
expect "$real" Version 2026.12.01.1

# --- files
dpkg-deb -c "$deb" >"$tmp/contents.txt"
for program in lexaria lexaria-check-course lexaria-course-package; do
  grep -q "^l.* \./usr/bin/$program -> \.\./lib/lexaria/$program$" "$tmp/contents.txt" ||
    fail "no usr/bin/$program symlink to ../lib/lexaria/$program"
  grep -q "^-rwxr-xr-x .* \./usr/$programdir/$program$" "$tmp/contents.txt" ||
    fail "no executable usr/$programdir/$program"
  for man in man1 ru/man1; do
    grep -q " \./usr/share/man/$man/$program\.1\.gz$" "$tmp/contents.txt" ||
      fail "no manual page usr/share/man/$man/$program.1.gz"
  done
done
grep -q "\.pdf$" "$tmp/contents.txt" && fail "the program's package carries course documents"
for file in usr/share/applications/org.lexaria.Lexaria.desktop usr/share/doc/lexaria/copyright \
  usr/share/doc/lexaria/changelog.gz usr/share/doc/lexaria/examples/course-texts.json; do
  grep -q " \./$file$" "$tmp/contents.txt" || fail "no $file in the program's package"
done
for package in "$deb" "$sample" "$real"; do
  if dpkg-deb -c "$package" | grep -v " \./usr/" | grep -vq " \./$"; then
    fail "files outside /usr in $(basename "$package")"
  fi
  file -b "$package" | grep -q "Debian binary package" || fail "$(file -b "$package")"
done
# The changelog's newest entry is this version.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/lexaria/changelog.gz | gzip -d |
  head -n 1 | grep -q "^lexaria ($version) " || fail "the changelog does not start with $version"

# Each course package: the 61 documents under the names of the contents and,
# for the lecturer's course, its texts file; nothing else of the folder.
for course_deb in "$sample" "$real"; do
  dpkg-deb -c "$course_deb" | sed -n "s|.* \./usr/$programdir/\(.*[^/]\)$|\1|p" |
    sort >"$tmp/course-files.txt"
  (cd "$built" && find Pract Lab -name '*.pdf') | sort >"$tmp/expected-files.txt"
  [ "$course_deb" = "$real" ] && echo course-texts.json >>"$tmp/expected-files.txt"
  sort -o "$tmp/expected-files.txt" "$tmp/expected-files.txt"
  diff "$tmp/expected-files.txt" "$tmp/course-files.txt" >"$tmp/course-diff.txt" ||
    fail "$(basename "$course_deb") installs other files: $(cat "$tmp/course-diff.txt")"
done
[ "$(wc -l <"$tmp/expected-files.txt")" -eq 62 ] || fail "the course has not 61 documents"

# --- the two course packages exclude each other (dpkg on a scratch database)
db="$tmp/dpkg"
mkdir -p "$db/admin/info" "$db/admin/updates" "$db/admin/triggers" "$db/root"
touch "$db/admin/status" "$db/admin/available"
dpkg_scratch() {
  dpkg --admindir="$db/admin" --instdir="$db/root" --force-not-root --force-depends \
    --force-script-chrootless --log=/dev/null "$@" >>"$tmp/dpkg.log" 2>&1
}
dpkg_scratch -i "$sample" || { cat "$tmp/dpkg.log"; fail "dpkg cannot install the sample course"; }
dpkg_scratch -i "$real" && fail "the lecturer's course installed beside the sample course"
dpkg_scratch -r lexaria-sample-course || fail "dpkg cannot remove the sample course"
dpkg_scratch -i "$real" || { cat "$tmp/dpkg.log"; fail "dpkg cannot install the lecturer's course"; }
dpkg_scratch -i "$sample" && fail "the sample course installed beside the lecturer's course"
[ -f "$db/root/usr/$programdir/Lab/ferroPor.pdf" ] || fail "Lab/ferroPor.pdf not installed under its name"

dpkg-deb -x "$deb" "$tmp/root"
dpkg-deb -x "$sample" "$tmp/root"
program="$tmp/root/usr/$programdir/lexaria"
file -b "$program" | grep -q "stripped" && ! file -b "$program" | grep -q "not stripped" ||
  fail "the packaged program is not stripped"

# The packaged check over the installed course, from its bin/ link.
"$tmp/root/usr/bin/lexaria-check-course" >"$tmp/check.log" 2>&1 ||
  { cat "$tmp/check.log"; fail "the packaged check finds the sample course not ready"; }
grep -q "Документов открывается: 61 из 61" "$tmp/check.log" || fail "$(cat "$tmp/check.log")"

# --- start it through the symlink and look at the screen
[ "$failed" -eq 0 ] || exit 1
xvfb-run -a -s "-screen 0 1024x768x24" \
  sh "$(dirname "$0")/show-title-page.sh" "$tmp/root/usr/bin/lexaria" \
  "$tmp/root/usr/$programdir/$title_page" "$shot" || exit 1

# --- lintian: no error or warning (information and pedantic tags are allowed)
if ! command -v lintian >/dev/null; then
  echo "lintian not installed: the rest passed, lintian skipped"
  exit 77
fi
for package in "$deb" "$sample" "$real"; do
  lintian "$package" >"$tmp/lintian.log" 2>&1 || true
  if grep -q "^[EW]: " "$tmp/lintian.log"; then
    grep "^[EW]: " "$tmp/lintian.log"
    fail "lintian on $(basename "$package")"
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "packages $(cd "$tmp/out" && ls ./*.deb | tr '\n' ' '): fields, files, conflicts, lintian and the title page on screen are right"
