#!/usr/bin/env bash
# Makes the test TLS files in directory $1, once: a self-signed CA (ca.pem) and a server
# certificate it signed for 127.0.0.1 and localhost (server-cert.pem, server-key.pem), so
# that tests reach a throwaway server over TLS with verification.
set -euo pipefail
tls=${1:?directory}
[ -f "$tls/server-cert.pem" ] && exit 0
mkdir -p "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=quendrel test CA" \
  -keyout "$tls/ca-key.pem" -out "$tls/ca.pem" >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$tls/server-key.pem" -out "$tls/server-req.pem" >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$tls/server-ext.cnf"
openssl x509 -req -in "$tls/server-req.pem" -days 3650 -CA "$tls/ca.pem" \
  -CAkey "$tls/ca-key.pem" -CAcreateserial -extfile "$tls/server-ext.cnf" \
  -out "$tls/server-cert.pem" >/dev/null 2>&1
