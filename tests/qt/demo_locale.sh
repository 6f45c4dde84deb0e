#!/usr/bin/env bash
# The scripted demo under a decimal-comma locale, as an estimator in
# Germany runs Belvane Quote: on a fresh quote database (an SQLite file, or a
# new database on the test cluster), the sample quote's labour reads in that
# locale's figures, the hours typed take the decimal comma, and the tour
# ends well.
#   demo_locale.sh APP WORKDIR [PG_SOCKET_DIR PG_PORT]
set -euo pipefail
app=${1:?belvane-quote}
work=${2:?folder}
rm -rf "$work"
mkdir -p "$work"
quotes="$work/quotes.db"
if [ $# -ge 4 ]; then
  psql -q "host=$3 port=$4 user=postgres dbname=catalogue" \
    -c "DROP DATABASE IF EXISTS demo_locale" -c "CREATE DATABASE demo_locale"
  quotes="postgresql:///demo_locale?host=$3&port=$4&user=postgres"
fi
LC_ALL=de_DE.UTF-8 "$app" --demo --screenshots "$work/shots" --quotes "$quotes" >"$work/demo.log" 2>&1 ||
  { cat "$work/demo.log"; exit 1; }
fail=0
for want in "L020  BONNET  Repair  2,50 h at 60,00  150,00" \
            "Labour 11,50 h  682,50" "Typed 2,5 and Enter: the hours read 2,50." \
            "Parts at cost 1.148,46    With markup 1.410,90"; do
  if ! grep -qF -- "$want" "$work/demo.log"; then
    echo "demo_locale: missing \"$want\"" >&2
    fail=1
  fi
done
if [ $fail -ne 0 ]; then cat "$work/demo.log"; exit 1; fi
echo "demo_locale: the tour under de_DE.UTF-8 reads in that locale's figures"
