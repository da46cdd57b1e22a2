#!/bin/sh
# SPDX-License-Identifier: AGPL-3.0-or-later
# Writes the program package's copyright file: the program's own stanza, then
# those of MuPDF, which the engine helper links statically with the fonts built
# into it, taken from the copyright file of the Debian package the build links
# (libmupdf-dev), then the fonts that package's file leaves out because Debian
# builds them in from its own font packages, and the licences' texts.
#   make-copyright.sh <LICENSE> <MuPDF's copyright file> <maintainer> <homepage> <output>
set -eu
license=$1 mupdf=$2 maintainer=$3 homepage=$4 output=$5

[ -r "$mupdf" ] || { echo "make-copyright.sh: no $mupdf (libmupdf-dev)" >&2; exit 1; }
tmp="$output.tmp"
trap 'rm -f "$tmp"' EXIT

{
  cat <<HEADER
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: lexaria
Upstream-Contact: $maintainer
Source: $homepage
Comment: The engine helper, /usr/lib/lexaria/lexaria-engine, is linked
 statically with the MuPDF engine (libmupdf.a and libmupdf-third.a of Debian's
 libmupdf-dev) and the fonts built into it: their stanzas are under mupdf/,
 as Debian's copyright file of MuPDF gives them. The other libraries the
 program and its helper use are linked dynamically and come with their own
 packages and copyright files.

Files: *
Copyright: The Lexaria developers
License: AGPL-3.0-or-later

HEADER

  # MuPDF's stanzas for what goes into its library (not its scripts and its
  # Debian packaging), under mupdf/; its AGPL-3+ is the program's licence.
  awk '
    BEGIN { RS = ""; ORS = "\n\n" }
    function license_of(p,   m) {
      if (match(p, /(^|\n)License: [^\n]*/)) {
        m = substr(p, RSTART, RLENGTH); sub(/^\n/, "", m); sub(/^License: /, "", m)
        return m
      }
      return ""
    }
    NR == FNR {
      if ($0 ~ /^Files:/) {
        files = $0; sub(/\n[A-Z][^\n]*(\n.*)?$/, "", files); sub(/^Files:/, "", files)
        n = split(files, patterns, /[ \n]+/)
        kept = 0
        for (i = 1; i <= n; i++)
          if (patterns[i] != "" && patterns[i] !~ /^(scripts|debian)\//) kept = 1
        if (kept) used[license_of($0)] = 1
      }
      next
    }
    /^Format:/ { next }
    /^Files:/ {
      files = $0; sub(/\n[A-Z][^\n]*(\n.*)?$/, "", files); sub(/^Files:/, "", files)
      n = split(files, patterns, /[ \n]+/)
      out = ""
      for (i = 1; i <= n; i++)
        if (patterns[i] != "" && patterns[i] !~ /^(scripts|debian)\//)
          out = out (out == "" ? "Files: " : "\n       ") "mupdf/" patterns[i]
      if (out == "") next
      rest = $0; sub(/^Files:[^\n]*(\n [^\n]*)*\n/, "", rest)
      sub(/(^|\n)License: AGPL-3\+/, "\nLicense: AGPL-3.0-or-later", rest); sub(/^\n/, "", rest)
      print out "\n" rest
      next
    }
    /^License:/ {
      name = license_of($0)
      if (name in used && name != "AGPL-3+") print
    }
  ' "$mupdf" "$mupdf"

  cat <<FONTS
Files: mupdf/resources/fonts/noto/*
Copyright: 2012-2022 Google Inc. and the Noto Project Authors
License: OFL-1.1
Comment: Debian builds these into MuPDF from its own Noto font packages.

Files: mupdf/resources/fonts/han/*
Copyright: 2014-2021 Adobe (http://www.adobe.com/), with Reserved Font Name
 'Source'
License: OFL-1.1
Comment: Debian builds these into MuPDF from its own Noto CJK font packages.

FONTS

  # The program's own licence in whole: Debian has no shared copy of the AGPL.
  printf 'License: AGPL-3.0-or-later\n'
  sed -e 's/[ \t]*$//' -e 's/^$/./' -e 's/^/ /' "$license" |
    awk 'NR == 1 && $0 == " ." { next } { lines[NR] = $0; last = NR }
         END { while (last > 0 && lines[last] == " .") last--
               for (i = 1; i <= last; i++) if (i in lines) print lines[i] }'
} >"$tmp"
mv "$tmp" "$output"
trap - EXIT
