#include "service/diagnostics.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "db/names.h"
#include "db/query.h"
#include "db/refusal.h"
#include "db/sign_in.h"
#include "platform/system_state.h"
#include "service/host.h"
#include "sync/stages.h"
#include "sync/statements.h"
#include "sync/table_uses.h"
#include "sync/waiting_rows.h"

namespace quendrel::service {
namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// What a catalogue row costs besides its round trips to the store: the server's work and
// the ERP's flag, as measured on a nearby store.
constexpr Milliseconds kRowWork{1.0};
// Batches worth suggesting: beyond this round trip, row by row is mostly waiting.
constexpr Milliseconds kFarStore{5.0};

std::string Mask(const std::string& password) { return password.empty() ? "(empty)" : "********"; }

std::string Show(Milliseconds time) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(time.count() < 10 ? 1 : 0) << time.count() << " ms";
  return text.str();
}

// The median of a few round trips to the server.
Milliseconds RoundTrip(db::Connection& connection) {
  std::vector<Milliseconds> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    connection.Ping();
    times.push_back(std::chrono::steady_clock::now() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The server's product and version, how our user signs in and whether the session is
// encrypted; a warning when the password itself crosses the network unencrypted.
void Describe(const char* name, const char* tls_key, db::Connection& connection,
              std::ostream& out) {
  const db::Connection::Description session = connection.Describe();
  out << name << ": " << session.product << " " << session.version << ", sign-in "
      << (session.sign_in_plugin.empty() ? "unknown (" + session.sign_in_unknown + ")"
                                         : session.sign_in_plugin)
      << ", "
      << (session.tls_cipher.empty()
              ? std::string("NOT encrypted")
              : "encrypted (" + session.tls_version + ", " + session.tls_cipher + ")")
      << "\n";
  if (session.tls_cipher.empty() && db::SendsPasswordInClear(session.sign_in_plugin)) {
    out << "WARNING: " << name << ": the sign-in plugin " << session.sign_in_plugin
        << " sends the password in clear and this session is not encrypted: anyone on the "
           "way can read it; set "
        << tls_key << "=S in MONITOR.INI\n";
  }
}

// The session's account as GRANT names it: 'user'@'host'.
std::string AccountOf(db::Connection& connection) {
  db::Query who(connection);
  who.SetSQL("select current_user()");
  who.Open();
  const std::string account = who.Fields(0).AsString();
  const std::size_t at = account.rfind('@');
  return connection.Quote(account.substr(0, at)) + "@" +
         connection.Quote(at == std::string::npos ? "%" : account.substr(at + 1));
}

// What mends a statement that found something missing.
std::string Mending(const sync::TableUse& use, const std::exception& error,
                    const std::string& database, const std::string& account) {
  switch (db::MissingOf(error)) {
    case db::Missing::kPrivilege: {
      std::string grants;
      for (const std::string& table : use.tables) {
        grants += " GRANT " + std::string(sync::NameOf(use.privilege)) + " ON " +
                  db::QuoteName(database) + "." + db::QuoteName(table) + " TO " + account + ";";
      }
      return "; to mend it:" + grants;
    }
    case db::Missing::kTable:
      return "; to mend it, create the table in " + db::QuoteName(database) +
             " as the README's installer's checklist says";
    case db::Missing::kColumn:
      return "; to mend it, add the column: ALTER TABLE " + db::QuoteName(database) + "." +
             db::QuoteName(use.tables.front()) +
             " ADD COLUMN ..., as the README's installer's checklist says";
    case db::Missing::kNothing:
      break;
  }
  return "";
}

// Has the server prepare each statement the stages send to this database, running none:
// whether every table, column and privilege they need is in place. Names each that is not,
// with what mends it.
bool ProveTableUses(const char* name, sync::Side side, const sync::Configuracao& configuracao,
                    db::Connection& connection, std::ostream& out) {
  const std::string account = AccountOf(connection);
  const std::string& database = connection.settings().database;
  std::size_t proven = 0, missing = 0;
  for (const sync::TableUse& use : sync::TableUses(configuracao)) {
    if (use.side != side) continue;
    try {
      connection.CheckStatement(use.statement);
      ++proven;
    } catch (const db::Error& error) {
      if (error.connection_lost()) throw;
      ++missing;
      out << name << ": " << sync::NameOf(use.privilege) << " on " << use.tables.front()
          << " FAILS: " << error.what() << Mending(use, error, database, account) << "\n";
    }
  }
  if (missing == 0) {
    out << name << ": every table, column and privilege the stages use is in place (" << proven
        << " statements prepared, none run)\n";
  }
  return missing == 0;
}

// Connects, measures the round trip, says what it talks to, proves what the stages use
// on it and disconnects; whether the server answered and everything was in place.
bool TryConnection(const char* name, const char* tls_key, const std::function<void()>& point,
                   sync::Side side, TcadQuendrel& s, std::ostream& out,
                   Milliseconds* round_trip = nullptr) {
  db::Connection& connection = s.ConexaoDe(side);
  try {
    point();
    connection.Connect();
    const Milliseconds time = RoundTrip(connection);
    out << name << ": reachable, round trip " << Show(time) << "\n";
    Describe(name, tls_key, connection, out);
    if (round_trip != nullptr) *round_trip = time;
    const bool in_place = ProveTableUses(name, side, s.configuracao(), connection, out);
    connection.Disconnect();
    return in_place;
  } catch (const std::exception& e) {
    out << name << ": NOT reachable: " << e.what() << "\n";
    connection.Disconnect();
    return false;
  }
}

// The ERP's settings row of EMPRESA, which the store settings stage sends: without one the
// stage reads nothing and writes empty settings to the store, without an error.
void WarnWithoutSettingsRow(TcadQuendrel& s, std::ostream& out) {
  try {
    db::Query settings(s.con);
    settings.SetSQL(sync::kParametrosSql);
    settings.ParamByName("empresa").SetInteger(s.configuracao()._empresa);
    settings.Open();
    if (settings.IsEmpty()) {
      out << "WARNING: internal (ERP) database: no parametros row for EMPRESA="
          << s.configuracao()._empresa
          << ": the store settings stage would send empty settings; set EMPRESA in "
             "MONITOR.INI to the company's code in the ERP\n";
    }
  } catch (const std::exception&) {
    // The lines above have named what keeps the read from working.
  }
  s.con.Disconnect();
}

// What the store's distance means for a catalogue row, row by row and in batches.
void ExplainDistance(Milliseconds round_trip, int lote, std::ostream& out) {
  const int batch = lote > 1 ? lote : sync::kLotePadrao;
  out << "store: round trip " << Show(round_trip) << "; row by row a catalogue row costs about "
      << Show(2 * round_trip + kRowWork) << "; LOTE=" << batch << " brings it to about "
      << Show(2 * round_trip / batch + kRowWork) << "\n";
  if (lote == 1 && round_trip > kFarStore) {
    out << "the store is far away and LOTE=1 sends row by row: remove the LOTE line from "
           "MONITOR.INI so that rows travel in batches of "
        << sync::kLotePadrao << ", a round trip per batch instead of two per row\n";
  }
}

// "3 d 4 h", "2 h 5 min", "7 min", "less than a minute".
std::string Duration(std::int64_t seconds) {
  const std::int64_t minutes = seconds / 60, hours = minutes / 60, days = hours / 24;
  if (days > 0) return std::to_string(days) + " d " + std::to_string(hours % 24) + " h";
  if (hours > 0) return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
  if (minutes > 0) return std::to_string(minutes) + " min";
  return "less than a minute";
}

struct Waiting {
  std::string reason;               // of its latest row
  std::int64_t seconds = 0;         // since its earliest row
  std::int64_t latest_seconds = 0;  // since its latest row
};

// When a waiting row is tried next. A store row is tried when it changes, when the service
// starts (or /ONCE runs), and otherwise an hour after its last try, which its latest row
// stamps.
std::string NextTry(const sync::WaitingRowsOf& rows, const Waiting& waiting) {
  if (rows.retry == sync::Retry::kEveryCycle) return "tried again in every cycle";
  const std::int64_t left =
      std::chrono::duration_cast<std::chrono::seconds>(sync::WaitingRows::kRepeatAfter).count() -
      waiting.latest_seconds;
  return "tried again when it changes on the store, at the next start, or " +
         (left > 0 ? "in " + Duration(left) : std::string("in the next cycle"));
}

// The rows that still wait, learnt from their "AGUARDANDO" rows in the event log: the
// service process keeps what it knows in memory, and this runs as a process of its own.
// A row counts while it is still pending (its stage's still_pending query); it has waited
// since its first such row.
void PrintWaiting(TcadQuendrel& s, std::ostream& out) {
  db::Query log(s.con);
  log.SetSQL(
      "select descricao, timestampdiff(second, timestamp(data, hora), now()) from log_monitor "
      "where monitor = \"QUENDREL\" and descricao like \"AGUARDANDO %\" order by data, hora");
  log.Open();
  std::map<sync::Subject, Waiting> logged;
  for (; !log.Eof(); log.Next()) {
    const auto row = sync::ParseWaitingLogText(log.Fields(0).AsString());
    if (!row) continue;
    Waiting& waiting = logged[row->subject];
    waiting.reason = row->reason.text;
    waiting.latest_seconds = log.Fields(1).AsLargeInt();
    waiting.seconds = std::max(waiting.seconds, waiting.latest_seconds);
  }
  std::map<sync::Subject, const sync::WaitingRowsOf*> still;
  for (const sync::StageRow& stage : sync::kStages) {
    const sync::WaitingRowsOf& rows = stage.waiting;
    if (rows.kind.empty()) continue;
    std::string codes;
    for (const auto& [subject, waiting] : logged) {
      if (subject.kind == rows.kind)
        codes += (codes.empty() ? "" : ", ") + std::to_string(subject.codigo);
    }
    if (codes.empty()) continue;
    db::Query query(s.ConexaoDe(rows.side));
    query.SetSQL(std::string(rows.still_pending) + codes + ")");
    query.Open();
    for (; !query.Eof(); query.Next()) {
      still.emplace(sync::Subject{std::string(rows.kind), query.Fields(0).AsLargeInt()}, &rows);
    }
  }
  out << "rows waiting for their data to be corrected on the store: " << still.size() << "\n";
  for (const auto& [subject, rows] : still) {
    const Waiting& waiting = logged[subject];
    out << "  " << subject.Text() << ", waiting for " << Duration(waiting.seconds) << ", "
        << NextTry(*rows, waiting) << ": " << waiting.reason << "\n";
  }
}

// The latest row about the ERP's lock tells whether another instance holds it.
void PrintSkippedCycles(TcadQuendrel& s, std::ostream& out) {
  if (const auto since = s.CiclosSuspensosDesde()) {
    out << "cycles skipped since " << *since
        << ": another quendrel instance works on this ERP database; nothing travels\n";
  }
}

}  // namespace

int CheckConfiguration(TcadQuendrel& s, std::ostream& out) {
  s.LeConfiguracao();
  const sync::Configuracao& c = s.configuracao();
  out << "configuration file: " << s.arquivo_ini().string() << "\n";
  if (const std::string readers = platform::FileReaders(s.arquivo_ini()); !readers.empty()) {
    out << "configuration file readers: " << readers << "\n";
  }
  out << "external (store) database: host=" << c.host << " port=" << c.porta
      << " database=" << c.banco << " user=" << c.usuario << " password=" << Mask(c.senha)
      << " tls=" << (c.tls ? "yes" : "no") << "\n"
      << "internal (ERP) database: host=" << c.hostint << " port=" << c.portaint
      << " database=" << c.bancoint << " user=" << c.usuarioint << " password=" << Mask(c.senhaint)
      << " tls=" << (c.tls_i ? "yes" : "no") << "\n"
      << "photo database: fotos on the internal server\n"
      << "EMPRESA=" << c._empresa << " USUARIO_IMPORTACAO=" << c._usuario << " SETOR=" << c._setor
      << " TIPOMOVIMENTO=" << c._tipomovimento << " HISTORICO=" << c._historico
      << " TABELACUSTO=" << c._tabelacusto << " TABELA=" << c._tabela << "\n"
      << "TEMPOFORCADEVENDA=" << c.tempo << " ms HORAINICIAL=" << c.hora_inicial
      << " HORAFINAL=" << c.hora_final << " TEMPOLIMITE_CONEXAO=" << c.tempo_conexao
      << " s TEMPOLIMITE_LEITURA=" << c.tempo_leitura
      << " s TEMPOLIMITE_CATALOGO=" << c.tempo_catalogo << " s LOTE=" << c.lote << "\n";
  const sync::NotasDaConfiguracao& notas = s.notas_configuracao();
  if (!notas.chaves_no_padrao.empty()) {
    out << "keys at their default (not in the file):";
    for (const std::string& chave : notas.chaves_no_padrao) out << " " << chave;
    out << "\n";
  }
  if (!notas.avisos.empty()) {
    out << notas.avisos.size() << " warning(s) about the configuration file, above\n";
  }
  bool ok = TryConnection(
      "internal (ERP) database", "TLS_I", [&] { s.ApontaCon(); }, sync::Side::kErp, s, out);
  if (ok) WarnWithoutSettingsRow(s, out);
  ok = TryConnection(
           "photo database", "TLS_I", [&] { s.ApontaConFotos(); }, sync::Side::kPhotos, s, out) &&
       ok;
  Milliseconds store_round_trip{};
  ok = TryConnection(
           "external (store) database", "TLS", [&] { s.ApontaConExterno(); }, sync::Side::kStore, s,
           out, &store_round_trip) &&
       ok;
  if (store_round_trip.count() > 0) ExplainDistance(store_round_trip, c.lote, out);
  if (!notas.horarios_validos) {
    out << "HORAINICIAL or HORAFINAL is not a time of day (above): the store settings stage "
           "would fail in every cycle\n";
    return kExitConfig;
  }
  return ok ? 0 : 1;
}

int PrintPending(TcadQuendrel& s, std::ostream& out) {
  s.LeConfiguracao();
  bool ok = true;
  try {
    s.ApontaCon();
    s.ApontaConFotos();
    s.ApontaConExterno();
  } catch (const std::exception& e) {
    out << "cannot point the connections: " << e.what() << "\n";
    return 1;
  }
  for (const sync::StageRow& stage : sync::kStages) {
    if (stage.pending[0].sql.empty()) out << stage.name << ": sent in every cycle\n";
    for (const sync::PendingCount& count : stage.pending) {
      if (count.sql.empty()) continue;
      const std::string what = std::string(stage.name) + ": " + std::string(count.what);
      try {
        db::Query query(s.ConexaoDe(count.side));
        query.SetSQL(std::string(count.sql));
        query.Open();
        const std::string rows = query.Fields(0).AsString();
        out << what << ": " << rows;
        if (count.resent_every_cycle) {
          // The metric quendrel_rows_resent_every_cycle counts the same rows.
          if (rows != "0") {
            out << ": their products are sent again in every cycle, since the service never "
                   "clears a price row's flag (README, \"Price rows sent in every cycle\")";
          }
        } else if (stage.catalogue && rows != "0") {
          // Between cycles, what is pending is what the next cycle carries: the catalogue's
          // rows a cut left go first there.
          out << ", carried to the next cycle";
        }
        out << "\n";
      } catch (const std::exception& e) {
        out << what << ": cannot tell: " << e.what() << "\n";
        ok = false;
      }
    }
  }
  try {
    PrintSkippedCycles(s, out);
    PrintWaiting(s, out);
  } catch (const std::exception& e) {
    out << "rows waiting: cannot tell: " << e.what() << "\n";
    ok = false;
  }
  s.con.Disconnect();
  s.con_fotos.Disconnect();
  s.con_externo.Disconnect();
  return ok ? 0 : 1;
}

}  // namespace quendrel::service
