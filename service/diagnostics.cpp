#include "service/diagnostics.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iomanip>
#include <sstream>
#include <vector>

#include "db/query.h"

namespace quendrel::service {
namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// What a catalogue row costs besides its round trips to the store: the server's work and
// the ERP's flag, as measured on a nearby store.
constexpr Milliseconds kRowWork{1.0};
// Batches worth suggesting: beyond this round trip, row by row is mostly waiting.
constexpr Milliseconds kFarStore{5.0};
constexpr int kSuggestedLote = 500;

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

// Connects, measures the round trip and disconnects; whether the server answered.
bool TryConnection(const char* name, const std::function<void()>& point, db::Connection& connection,
                   std::ostream& out, Milliseconds* round_trip = nullptr) {
  try {
    point();
    connection.Connect();
    const Milliseconds time = RoundTrip(connection);
    connection.Disconnect();
    out << name << ": reachable, round trip " << Show(time) << "\n";
    if (round_trip != nullptr) *round_trip = time;
    return true;
  } catch (const std::exception& e) {
    out << name << ": NOT reachable: " << e.what() << "\n";
    return false;
  }
}

// What the store's distance means for a catalogue row, row by row and in batches.
void ExplainDistance(Milliseconds round_trip, int lote, std::ostream& out) {
  const int batch = lote > 1 ? lote : kSuggestedLote;
  out << "store: round trip " << Show(round_trip) << "; row by row a catalogue row costs about "
      << Show(2 * round_trip + kRowWork) << "; LOTE=" << batch << " brings it to about "
      << Show(2 * round_trip / batch + kRowWork) << "\n";
  if (lote == 1 && round_trip > kFarStore) {
    out << "the store is far away: set LOTE=" << kSuggestedLote
        << " in MONITOR.INI so that rows travel in batches, a round trip per batch instead of "
           "two per row\n";
  }
}

}  // namespace

int CheckConfiguration(TcadQuendrel& s, std::ostream& out) {
  s.LeConfiguracao();
  out << "configuration file: " << s.arquivo_ini.string() << "\n"
      << "external (store) database: host=" << s.host << " port=" << s.porta
      << " database=" << s.banco << " user=" << s.usuario << " password=" << Mask(s.senha)
      << " tls=" << (s.tls ? "yes" : "no") << "\n"
      << "internal (ERP) database: host=" << s.hostint << " port=" << s.portaint
      << " database=" << s.bancoint << " user=" << s.usuarioint << " password=" << Mask(s.senhaint)
      << " tls=" << (s.tls_i ? "yes" : "no") << "\n"
      << "photo database: fotos on the internal server\n"
      << "EMPRESA=" << s._empresa << " USUARIO_IMPORTACAO=" << s._usuario << " SETOR=" << s._setor
      << " TIPOMOVIMENTO=" << s._tipomovimento << " HISTORICO=" << s._historico
      << " TABELACUSTO=" << s._tabelacusto << " TABELA=" << s._tabela << "\n"
      << "TEMPOFORCADEVENDA=" << s.tempo << " ms HORAINICIAL=" << s.hora_inicial
      << " HORAFINAL=" << s.hora_final << " TEMPOLIMITE_CONEXAO=" << s.tempo_conexao
      << " s TEMPOLIMITE_LEITURA=" << s.tempo_leitura << " s LOTE=" << s.lote << "\n";
  bool ok = TryConnection(
      "internal (ERP) database", [&] { s.ApontaCon(); }, s.con, out);
  ok = TryConnection(
           "photo database", [&] { s.ApontaConFotos(); }, s.con_fotos, out) &&
       ok;
  Milliseconds store_round_trip{};
  if (TryConnection(
          "external (store) database", [&] { s.ApontaConExterno(); }, s.con_externo, out,
          &store_round_trip)) {
    ExplainDistance(store_round_trip, s.lote, out);
  } else {
    ok = false;
  }
  return ok ? 0 : 1;
}

int PrintPending(TcadQuendrel& s, std::ostream& out) {
  s.LeConfiguracao();
  struct Pending {
    const char* what;
    db::Connection& connection;
    const char* sql;
  };
  const Pending pending[] = {
      {"delivery fees: ERP bairro rows flagged N", s.con,
       "select count(*) from bairro where sincronizado = 'N'"},
      {"delivery fees: ERP quadrante rows flagged N", s.con,
       "select count(*) from quadrante where sincronizado = 'N'"},
      {"products: ERP produto rows flagged N", s.con,
       "select count(*) from produto where sincronizado = 'N'"},
      {"products: ERP items_tabela price rows flagged N", s.con,
       "select count(*) from items_tabela where sincronizado = 'N'"},
      {"photos: fotos rows flagged N", s.con_fotos,
       "select count(*) from fotos where sincronizado = 'N'"},
      {"customers: store usuario rows flagged N", s.con_externo,
       "select count(*) from usuario where sincronizado = 'N'"},
      {"orders: store pedido rows flagged N", s.con_externo,
       "select count(*) from pedido where sincronizado = 'N'"},
      {"order status: ERP pedido rows flagged 0", s.con,
       "select count(*) from pedido where sincronizado = 0 and id_integracao > 0"},
  };
  bool ok = true;
  try {
    s.ApontaCon();
    s.ApontaConFotos();
    s.ApontaConExterno();
  } catch (const std::exception& e) {
    out << "cannot point the connections: " << e.what() << "\n";
    return 1;
  }
  out << "store parameters: sent in every cycle\n";
  for (const Pending& p : pending) {
    try {
      db::Query query(p.connection);
      query.SetSQL(p.sql);
      query.Open();
      out << p.what << ": " << query.Fields(0).AsString() << "\n";
    } catch (const std::exception& e) {
      out << p.what << ": cannot tell: " << e.what() << "\n";
      ok = false;
    }
  }
  s.con.Disconnect();
  s.con_fotos.Disconnect();
  s.con_externo.Disconnect();
  return ok ? 0 : 1;
}

}  // namespace quendrel::service
