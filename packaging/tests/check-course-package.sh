#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# The course packager as a lecturer runs it, from this build's program folder:
# its rules for the name, title, maintainer and version as a table, each
# failure leaving nothing behind; then the package itself: its fields, a
# copyright file without the build's paths, lintian, and installed in place of
# the sample course (as apt does it) and upgraded by a second build of the day
# in a scratch dpkg root, so that no root is needed.
#   check-course-package.sh <built program dir>
# Exits 77 (skipped) after all other checks pass when lintian is not installed.
set -eu
built=$1
packager="$built/lexaria-course-package"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A day of its own, so that the date is known: 2027-01-02.
SOURCE_DATE_EPOCH=1798891200
export SOURCE_DATE_EPOCH
day=2027.01.02
unset DEBFULLNAME DEBEMAIL

course="$tmp/Физика 3"
mkdir -p "$course"
cp -r "$built/Pract" "$built/Lab" "$course/"
# Initials kept with their surnames by no-break spaces, as the check asks.
nbsp=$(printf '\302\240')
cat >"$course/course-texts.json" <<TEXTS
{"developer": "Разработчик: доцент кафедры физики А.${nbsp}Б.${nbsp}Иванова",
 "contact": "БГУ, физфак           кафедра физики           тел. 209-51-00",
 "reviewer1": "Кафедра физики БНТУ, профессор В.${nbsp}Г.${nbsp}Петров",
 "reviewer2": "Кафедра физики ГГУ, доцент Д.${nbsp}Е.${nbsp}Сидоров"}
TEXTS
# The same course under a name with no Latin spelling, and one not ready.
mkdir -p "$tmp/物理" "$tmp/broken"
cp -r "$built/Pract" "$built/Lab" "$tmp/物理/"
cp -r "$built/Pract" "$built/Lab" "$tmp/broken/"
rm "$tmp/broken/Lab/Holpor.pdf"
# A dpkg-deb that fails, for a failure half-way through.
mkdir -p "$tmp/failing-bin"
printf '#!/bin/sh\n[ "$1" = --root-owner-group ] && exit 2\nexec /usr/bin/dpkg-deb "$@"\n' \
  >"$tmp/failing-bin/dpkg-deb"
chmod +x "$tmp/failing-bin/dpkg-deb"

# The scratch dpkg root.
db="$tmp/dpkg"
mkdir -p "$db/admin/info" "$db/admin/updates" "$db/admin/triggers" "$db/root"
touch "$db/admin/status" "$db/admin/available"
dpkg_scratch() {
  dpkg --admindir="$db/admin" --instdir="$db/root" --force-not-root --force-depends \
    --force-script-chrootless --log=/dev/null "$@" >>"$tmp/dpkg.log" 2>&1
}
installed() { dpkg-query --admindir="$db/admin" -W -f='${Status} ${Version}' "$1" 2>/dev/null; }

out="$tmp/out"
mkdir -p "$out"
maintainer="Иван Петров <petrov@example.org>"
title="Физика, часть 3"

# row <name> <status> <package file or message> <packager arguments...>
# Runs the packager in out/ with no terminal; a status 0 row names the
# package built, any other a line of its error output.
row() {
  name=$1 status=$2 expected=$3
  shift 3
  before=$(ls "$out")
  "$@" --output "$out" </dev/null >"$tmp/row.out" 2>"$tmp/row.err" && got=0 || got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, not $status: $(cat "$tmp/row.err")"
  if [ "$status" -eq 0 ]; then
    [ "$(cat "$tmp/row.out")" = "$out/$expected" ] && [ -f "$out/$expected" ] ||
      fail "$name: built $(cat "$tmp/row.out"), not $expected"
  else
    grep -qF -- "$expected" "$tmp/row.err" || fail "$name: says $(cat "$tmp/row.err")"
    [ "$(ls "$out")" = "$before" ] || fail "$name: a package was left: $(ls "$out")"
  fi
  # Nothing of the work stays behind, whatever happened.
  leftover=$(ls -A "$out" | grep -v '\.deb$' || true)
  [ -z "$leftover" ] || fail "$name: left behind $leftover"
}
run() { "$packager" --title "$title" --maintainer "$maintainer" "$@"; }

#   name                            status  package / message                        arguments
row "the folder's name in Latin"    0 "lexaria-course-fizika-3_$day.1_all.deb"      run "$course"
row "a package of the day beside"   0 "lexaria-course-fizika-3_$day.2_all.deb"      run "$course"
row "a name given"                  0 "lexaria-course-physics-3_$day.1_all.deb"     run --name physics-3 "$course"
row "a version given"               0 "lexaria-course-physics-3_$day.7_all.deb"     run --name physics-3 --version "$day.7" "$course"
row "the same version again"        2 "уже есть"                                     run --name physics-3 --version "$day.7" "$course"
row "a version of another form"     2 "не вида ГГГГ.ММ.ДД.N"                         run --name physics-3 --version 2027.2 "$course"
row "a name with no Latin spelling" 2 "не записать латиницей целиком"                run "$tmp/物理"
row "no title and no terminal"      2 "нужно название курса"                         "$packager" --maintainer "$maintainer" "$course"
row "no maintainer"                 2 "нужен сопровождающий"                         "$packager" --title "$title" "$course"
row "a maintainer without address"  2 "не в виде «Имя <адрес>»"                      run --maintainer "Иван Петров" "$course"
row "the maintainer from DEBEMAIL"  0 "lexaria-course-fizika-3_$day.3_all.deb"      env DEBFULLNAME="Анна Иванова" DEBEMAIL=ivanova@example.org "$packager" --title "$title" "$course"
row "a copyright file not there"    2 "нет файла авторских прав"                     run --copyright "$tmp/no-such-file" "$course"
row "a course not ready"            1 "курс в $tmp/broken не готов"                  run --name broken "$tmp/broken"
row "dpkg-deb failing"              2 ""                                             env PATH="$tmp/failing-bin:$PATH" "$packager" --title "$title" --maintainer "$maintainer" "$course"
row "an unknown option"             2 "неизвестный параметр --verison"               run --verison "$day.9" "$course"
run --name broken --output "$out" "$tmp/broken" 2>&1 </dev/null | grep -q "✗ Lab/Holpor.pdf .*нет файла" ||
  fail "the refusal does not show the check's table"
[ "$(dpkg-deb -f "$out/lexaria-course-fizika-3_$day.3_all.deb" Maintainer)" = "Анна Иванова <ivanova@example.org>" ] ||
  fail "DEBFULLNAME and DEBEMAIL not taken"

# --- the package
deb="$out/lexaria-course-fizika-3_$day.1_all.deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lexaria-course-fizika-3 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$day.1" ] || fail "Version: $(field Version)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | head -n 1)" = "Lexaria course: $title" ] ||
  fail "Description: $(field Description | head -n 1)"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/lexaria-course-fizika-3/copyright >"$tmp/copyright"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$tmp/copyright" ||
  fail "the copyright file is not machine-readable"
if grep -q -e "$tmp" -e "/tmp" -e "Физика 3" "$tmp/copyright"; then
  fail "the copyright file names the build's folders: $(cat "$tmp/copyright")"
fi
dpkg-deb -c "$deb" >"$tmp/contents.txt"
grep -q "\./usr/lib/lexaria/Lab/ferroPor\.pdf$" "$tmp/contents.txt" || fail "no Lab/ferroPor.pdf"
grep -q "\./usr/lib/lexaria/course-texts\.json$" "$tmp/contents.txt" || fail "no course-texts.json"

# --- installed in place of the sample course, then upgraded by the day's next build
"$packager" --package lexaria-sample-course --version 1.0.0.0 --title "the sample course" \
  --maintainer "$maintainer" --output "$tmp" "$built" >/dev/null 2>&1 ||
  fail "the sample course's package"
dpkg_scratch -i "$tmp/lexaria-sample-course_1.0.0.0_all.deb" || fail "the sample course does not install"
# dpkg alone refuses the second course; apt removes the first for it, as here.
dpkg_scratch -i "$deb" && fail "the course installed beside the sample course"
dpkg_scratch -r lexaria-sample-course || fail "the sample course cannot be removed"
dpkg_scratch -i "$deb" || { cat "$tmp/dpkg.log"; fail "the course does not install over the sample course"; }
[ "$(installed lexaria-course-fizika-3)" = "install ok installed $day.1" ] ||
  fail "installed: $(installed lexaria-course-fizika-3)"
# What is installed counts too: the next build of the day is above it.
rm "$out"/lexaria-course-fizika-3_*
row "a package of the day installed" 0 "lexaria-course-fizika-3_$day.2_all.deb" \
  run --admindir "$db/admin" "$course"
dpkg_scratch -i "$out/lexaria-course-fizika-3_$day.2_all.deb" || fail "the second build does not install"
[ "$(installed lexaria-course-fizika-3)" = "install ok installed $day.2" ] ||
  fail "not upgraded: $(installed lexaria-course-fizika-3)"
[ -f "$db/root/usr/lib/lexaria/Lab/Holpor.pdf" ] || fail "the upgraded course lacks its documents"
row "a version below the installed" 2 "версия $day.1 не выше" \
  run --admindir "$db/admin" --version "$day.1" "$course"
# A build of a later day installed (a machine whose clock was ahead): today's
# build would be below it, and is refused rather than left for apt to ignore.
"$packager" --title "$title" --maintainer "$maintainer" --version 2027.01.05.1 \
  --output "$tmp" "$course" >/dev/null 2>&1 || fail "the build of a later day"
dpkg_scratch -i "$tmp/lexaria-course-fizika-3_2027.01.05.1_all.deb" || fail "the later build does not install"
row "a later day's package installed" 2 "установлен lexaria-course-fizika-3 2027.01.05.1; версия $day.3 не выше" \
  run --admindir "$db/admin" "$course"

# --- lintian: no error or warning
[ "$failed" -eq 0 ] || exit 1
if ! command -v lintian >/dev/null; then
  echo "lintian not installed: the rest passed, lintian skipped"
  exit 77
fi
lintian "$deb" >"$tmp/lintian.log" 2>&1 || true
if grep -q "^[EW]: " "$tmp/lintian.log"; then
  grep "^[EW]: " "$tmp/lintian.log"
  fail "lintian on $(basename "$deb")"
fi
[ "$failed" -eq 0 ] || exit 1
echo "the course packager's rules, its package, its install and upgrade are right"
