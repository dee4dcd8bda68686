#!/usr/bin/env bash
# One sync cycle of the service against demo data, with a report of what travelled.
#
#   scripts/demo.sh <build dir>     (make demo)
#
# Starts a throwaway MariaDB of its own (port 23062, data in <build dir>/demodb), creates
# the ERP, photo and store databases afresh with the demo data, writes
# <build dir>/demo/MONITOR.INI, runs `quendrel /ONCE` against it, prints the report and
# stops the server again. Exits non-zero when the cycle did not go well.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 <build dir>}
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
exe=$build/quendrel
if [ ! -x "$exe" ]; then
  echo "$exe not found; build it first (make)" >&2
  exit 1
fi

export QUENDREL_DB_DIR=$build/demodb
export QUENDREL_DB_PORT=23062
erp=quendrel_demo_erp
store=quendrel_demo_loja
demo_dir=$build/demo
ini=$demo_dir/MONITOR.INI

sql() {
  mariadb --no-defaults -h127.0.0.1 -P"$QUENDREL_DB_PORT" -uroot \
    --default-character-set=utf8mb4 "$@"
}

# The server's start-up chatter goes to a file; it is shown only when the start fails.
mkdir -p "$demo_dir"
if ! "$root/scripts/test-db.sh" start 2>"$demo_dir/server-start.log"; then
  cat "$demo_dir/server-start.log" >&2
  exit 1
fi
trap '"$root/scripts/test-db.sh" stop' EXIT

echo "== Loading the demo databases"
sql -e "DROP DATABASE IF EXISTS $erp; CREATE DATABASE $erp;
        DROP DATABASE IF EXISTS fotos; CREATE DATABASE fotos;
        DROP DATABASE IF EXISTS $store; CREATE DATABASE $store;"
for f in "$root"/tests/sql/erp_*.sql; do sql "$erp" <"$f"; done
for f in "$root"/tests/sql/fotos*.sql; do sql fotos <"$f"; done
for f in "$root"/tests/sql/store_*.sql; do sql "$store" <"$f"; done
sql <"$root/scripts/demo-data.sql"

cat >"$ini" <<INI
[VELMORA]
HOST=127.0.0.1
PORTA=$QUENDREL_DB_PORT
BANCO=$store
USUARIO=root
SENHA=
HOST_I=127.0.0.1
PORTA_I=$QUENDREL_DB_PORT
BANCO_I=$erp
USUARIO_I=root
SENHA_I=
EMPRESA=1
USUARIO_IMPORTACAO=1
SETOR=1
TIPOMOVIMENTO=1
HISTORICO=1
TABELACUSTO=0
TABELA=1
TEMPOFORCADEVENDA=10000
HORAINICIAL=18:00:00
HORAFINAL=23:30:00
INI
chmod 0640 "$ini"

echo "== Running: $exe /ONCE /CONFIG $ini"
status=0
"$exe" /ONCE /CONFIG "$ini" || status=$?
echo "quendrel exited with status $status"

show() {
  echo
  echo "== $1"
  sql -t -e "$2" || echo "(this part of the report could not be read)"
}

show "Event log (ERP $erp.log_monitor)" \
  "SELECT codigo, data, hora, monitor, descricao FROM $erp.log_monitor ORDER BY codigo"
show "Store settings (store parametros)" \
  "SELECT codigo, fantasia, empresa, forma_dinheiro, forma_cartao, forma_online,
          horario_atendimento_inicial AS abre, horario_atendimento_final AS fecha,
          ematendimento, bloqueiapagmentoonline, valorminimoparcela, maximoparcela,
          marca_pizza AS envios
   FROM $store.parametros ORDER BY codigo"
show "Delivery fees (store taxa_entrega)" \
  "SELECT bairro, nome, quadrante, taxa FROM $store.taxa_entrega ORDER BY bairro"
show "Catalogue (store produtos, one row per product and brand)" \
  "SELECT codigo, marca, nomemarca, nome, nomemodelo, tamanho, valor1, valor2, valor3, valor4,
          descgrupo, descsubgrupo, naocontrolanada, mostrarnainternet AS internet, ativo
   FROM $store.produtos ORDER BY codigo, marca"
show "Photos (store fotos)" \
  "SELECT codigo, produto, descricao, principal, LENGTH(foto) AS foto_bytes
   FROM $store.fotos ORDER BY codigo"
show "Imported customer (ERP cliente) and its store user (store usuario)" \
  "SELECT c.codigo, c.razao, c.cpf, c.tipo, c.nascimento, c.fone1, c.email, c.id_internet,
          u.codigo AS usuario, u.cod AS usuario_cod, u.sincronizado AS usuario_sinc
   FROM $erp.cliente c LEFT JOIN $store.usuario u ON u.codigo = c.id_internet
   ORDER BY c.codigo"
show "Imported order (ERP pedido) and its store order (store pedido)" \
  "SELECT p.codigo, p.id_integracao, p.cliente, p.data, p.condicao, p.forma_pagamento,
          p.total_produto, p.frete, p.soma, p.status, p.sincronizado AS status_enviado, p.obs,
          s.sincronizado AS loja_sinc, s.status AS loja_status
   FROM $erp.pedido p LEFT JOIN $store.pedido s ON s.codigo = p.id_integracao
   ORDER BY p.codigo"
show "Order items (ERP items_pedido)" \
  "SELECT i.pedido, i.codigo, i.produto, p.nome, i.quantidade, i.valor, i.total, i.custo, i.obs
   FROM $erp.items_pedido i LEFT JOIN $erp.produto p ON p.codigo = i.produto
   ORDER BY i.pedido, i.codigo"
show "Installments (ERP parcelas_pedido)" \
  "SELECT pedido, parcela, valor, vencimento FROM $erp.parcelas_pedido ORDER BY pedido, parcela"

echo
echo "Configuration used: $ini"
echo "The demo database server stops now; make demo starts afresh each time."
if [ "$status" -ne 0 ]; then
  echo "quendrel /ONCE failed with status $status (see the event log and messages above)" >&2
fi
exit "$status"
