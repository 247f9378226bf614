#!/bin/sh
# Runs a program with the given arguments (help2man asks for --help) and
# passes its help text on in the shape help2man reads: "Usage:" capitalised,
# each further way to call the program as an "or:" line and the options that
# wrap onto the next lines joined to theirs, a blank line after the synopsis,
# and two blanks after an item name that is followed by only one, so that
# every item becomes its own paragraph.
# usage: helptext.sh PROGRAM ARGUMENTS...
program=$1
shift
"$program" "$@" | awk '
  NR == 1 { sub(/^usage:/, "Usage:"); usage = $0; next }
  usage != "" && /^   +\[/ { sub(/^ +/, " "); usage = usage $0; next }
  usage != "" && /^   +[^ ]/ { print usage; sub(/^ +/, "  or: "); usage = $0; next }
  usage != "" { print usage; usage = ""; print "" }
  /^  [a-z][a-z-]* [^ ]/ { sub(/^  [a-z][a-z-]* /, "& ") }
  { print }
  END { if (usage != "") print usage }'
