#!/bin/sh
# A new database read back with the sqlcipher shell and its password has the golden
# schema and default rows; the plain sqlite3 shell cannot read it.
set -eu
make_db=$1 golden=$2 work=$3
db=$work/Vistrel.mdb
rm -f "$db"
"$make_db" "$db" qorda
printf "PRAGMA key='qorda';\n.schema\nSELECT * FROM DevAreaMng;\nSELECT * FROM P2PServer;\nSELECT * FROM P2PGroup;\n" \
  | sqlcipher "$db" > "$work/schema.out"
diff "$golden" "$work/schema.out"
if sqlite3 "$db" .schema >/dev/null 2>&1; then
  echo "the plain sqlite3 shell read the database" >&2
  exit 1
fi
printf "PRAGMA key='wrong';\n.schema\n" | sqlcipher "$db" >/dev/null 2>&1 && { echo "a wrong key read the database" >&2; exit 1; }
echo "schema ok"
