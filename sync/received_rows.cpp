#include "sync/received_rows.h"

#include "db/refusal.h"
#include "db/sha256.h"
#include "sync/Dados.h"

namespace quendrel::sync {

ReceivedRows::ReceivedRows(TcadQuendrel& service, db::Query& store, std::string_view kind)
    : service_(service),
      store_(store),
      kind_(kind),
      // A mark the store refuses lets its row wait, like a row the ERP refuses.
      marks_(store, static_cast<std::size_t>(service.configuracao().lote),
             [this](std::int64_t codigo, const db::Error& error) {
               Waits(SubjectOf(codigo), RefusalOf("Recusado: ", error));
             }) {
  service_.esperas().BeginStage(kind_);
}

bool ReceivedRows::DueForTry(const Subject& row) {
  // Read before the row is received: its own mark changes it. Digested only for a row
  // that waits: most rows never do, and a digest taken between other work costs more than
  // the row's text.
  std::string lido = RowText(store_);
  WaitingRows& esperas = service_.esperas();
  if (esperas.Waits(row) && !esperas.DueForTry(row, db::Sha256Hex(lido))) return false;
  as_read_[row.codigo] = std::move(lido);
  return true;
}

void ReceivedRows::Receive(const Subject& row,
                           const std::function<std::optional<Reason>()>& receive,
                           db::Query& editing) {
  try {
    if (const auto reason = receive()) Waits(row, *reason);
  } catch (const std::exception& e) {
    if (!db::RefusesRowData(e)) throw;
    // The row keeps "N" and waits for its data to be corrected; the rows after it go on.
    editing.Cancel();
    Waits(row, RefusalOf("Recusado: ", e));
  }
}

void ReceivedRows::Finish() {
  marks_.Send();
  service_.esperas().EndStage(kind_);
}

void ReceivedRows::Waits(const Subject& row, const Reason& reason) {
  service_.Aguarda(row, reason, db::Sha256Hex(as_read_[row.codigo]));
}

}  // namespace quendrel::sync
