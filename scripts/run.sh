#!/usr/bin/env bash
# Installs what is needed, builds, prepares a demo database and runs the system:
# the server Brontide on 127.0.0.1 and, where there is a display, the client Quenby.
#
# Settings (environment): BUILD_DIR (build folder), DATA_DIR (folder of sale.db),
# PORT (server port, default 2110), DEMO_INVOICES (invoices of a new demo database),
# BRONTIDE_PASSWORD (password of the first operator of a new database).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DATA_DIR="${DATA_DIR:-$ROOT/demo-data}"
PORT="${PORT:-2110}"
DB="$DATA_DIR/sale.db"
BRONTIDE="$BUILD_DIR/server/Brontide"
QUENBY="$BUILD_DIR/client/app/Quenby"
mkdir -p "$DATA_DIR"

if [ ! -s "$DB" ]; then
  echo "Creating the demo database $DB ..."
  # Built under another name and moved in place only when complete, so a failed
  # first run is redone next time instead of leaving a database nobody can log in to.
  NEW_DB="$DATA_DIR/sale.db.new"
  rm -f "$NEW_DB" "$NEW_DB-wal" "$NEW_DB-shm"
  "$BRONTIDE" --database "$NEW_DB" --generate-demo "${DEMO_INVOICES:-2000}"
  # The first operator's password comes from the person running this, or is
  # generated here and printed once.
  if [ -z "${BRONTIDE_PASSWORD:-}" ]; then
    BRONTIDE_PASSWORD="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)"
    echo "Operator 管理员 created with password: $BRONTIDE_PASSWORD  (shown once; keep it)"
  fi
  BRONTIDE_PASSWORD="$BRONTIDE_PASSWORD" "$BRONTIDE" --database "$NEW_DB" --add-operator "管理员"
  mv "$NEW_DB" "$DB"
fi

# True once something accepts connections on the port.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }

if [ -x "$QUENBY" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BRONTIDE" --database "$DB" --port "$PORT" --listen 127.0.0.1 &
  SERVER_PID=$!
  trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
  # The client starts only once the server listens; a server that fails to start
  # (port taken, bad database) ends the script with its own message.
  until listening; do
    if ! kill -0 "$SERVER_PID" 2>/dev/null; then
      wait "$SERVER_PID" || exit $?
      exit 1
    fi
    sleep 0.2
  done
  echo "Server on 127.0.0.1:$PORT; in the login dialog type the address 127.0.0.1:$PORT"
  "$QUENBY"
else
  echo "Server on 127.0.0.1:$PORT (headless; Ctrl+C ends it)"
  exec "$BRONTIDE" --database "$DB" --port "$PORT" --listen 127.0.0.1 --headless
fi
