#!/usr/bin/env bash
# The people file in the real window: a file that is a link to a file in
# another folder, holding two records with one id and one record with a
# number no double holds. The page lists the three others and names the one
# kept aside, draws both records of one id and gives one an id of its own;
# a pick is saved in the preferences' own file; the link stays a link; a
# large save does not hold up a call made after it.
# Usage: run_people_store_e2e.sh <nimbrel executable> <artifact folder>
set -euo pipefail
app="$1"; artifacts="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/e2e_lib.sh"
begin_run "$artifacts"

data="$work/data/com.larkspan.nimbrel"
mkdir -p "$data" "$work/elsewhere"
person() { # id name
  printf '{"id": "%s", "name": "%s", "sex": "female", "date": "1980-05-01", "time": "14:30", "timeUnknown": false, "city": "London", "country": "GB", "latitude": 51.50853, "longitude": -0.12574, "timezone": "Europe/London", "display_timezone": "Europe/London", "favorite": false, "utc_date": "1980-05-01", "utc_time": "13:30", "created_at": "2025-01-01T00:00:00.000Z", "updated_at": "2025-01-01T00:00:00.000Z"}' "$1" "$2"
}
{
  printf '{"birth_data_records": [%s, %s, ' "$(person same "Ann One")" "$(person same "Ann Two")"
  person bad "Big Number" | sed 's/"latitude": 51.50853/"latitude": 1e400/'
  printf ', %s]}\n' "$(person d "Dee")"
} >"$work/elsewhere/people.dat"
ln -s ../../elsewhere/people.dat "$data/nimbrel.dat"

start_places
start_display
run_app "$here/people_store.js" "$artifacts/people_store.png"
expect '"entries":["Ann One ('
expect 'Record 3 \"Big Number\" (id bad): a number out of range'
expect '"rows":["Ann One","Ann Two","Dee"]'
expect '"badges":2'
expect '"badges_after":"none"'
expect '"edit_after":["Edit","Delete"]'
expect '"order":["version","save"]'

[ -L "$data/nimbrel.dat" ] || { echo "the people file is no longer a link"; exit 1; }
python3 - "$work/elsewhere/people.dat" "$data" <<'PY'
import glob, json, os, sys
people = json.load(open(sys.argv[1]))["birth_data_records"]
ids = [p["id"] for p in people]
assert [p["name"] for p in people] == ["Ann One", "Ann Two", "Dee"], people
assert len(set(ids)) == 3 and ids[0] == "same" and ids[2] == "d", ids
prefs = json.load(open(os.path.join(sys.argv[2], "people_settings.json")))
assert prefs["birth_data_settings"]["selectedBirthDataId"] == "d", prefs
copies = glob.glob(os.path.join(sys.argv[2], "nimbrel.dat.corrupt-*"))
assert len(copies) == 1 and "1e400" in open(copies[0]).read(), copies
PY
echo "end-to-end: a record kept aside, two records of one id told apart, a pick saved apart, a link kept"
echo "1 passed, 0 failed"
