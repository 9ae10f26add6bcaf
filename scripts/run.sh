#!/usr/bin/env bash
# Installs what is needed, builds, prepares a demo database and runs the system:
# the server Brontide on 127.0.0.1 and, where there is a display, the client Quenby.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
DATA_DIR="${DATA_DIR:-$ROOT/demo-data}"
PORT="${PORT:-2110}"
DB="$DATA_DIR/sale.db"
BRONTIDE="$BUILD_DIR/server/Brontide"
QUENBY="$BUILD_DIR/client/shell/Quenby"
mkdir -p "$DATA_DIR"

if [ ! -s "$DB" ]; then
  echo "Creating the demo database $DB ..."
  "$BRONTIDE" --database "$DB" --generate-demo "${DEMO_INVOICES:-2000}"
  # The first operator's password comes from the person running this, or is
  # generated here and printed once.
  if [ -z "${BRONTIDE_PASSWORD:-}" ]; then
    BRONTIDE_PASSWORD="$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)"
    echo "Operator 管理员 created with password: $BRONTIDE_PASSWORD  (shown once; keep it)"
  fi
  BRONTIDE_PASSWORD="$BRONTIDE_PASSWORD" "$BRONTIDE" --database "$DB" --add-operator "管理员"
fi

if [ -x "$QUENBY" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$BRONTIDE" --database "$DB" --port "$PORT" --listen 127.0.0.1 &
  SERVER_PID=$!
  trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
  sleep 1
  echo "Server on 127.0.0.1:$PORT; in the login dialog type the address 127.0.0.1:$PORT"
  "$QUENBY"
else
  echo "Server on 127.0.0.1:$PORT (headless; Ctrl+C ends it)"
  exec "$BRONTIDE" --database "$DB" --port "$PORT" --listen 127.0.0.1 --headless
fi
