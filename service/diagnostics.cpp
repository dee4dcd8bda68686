#include "service/diagnostics.h"

#include <functional>

#include "db/query.h"

namespace quendrel::service {
namespace {

std::string Mask(const std::string& password) { return password.empty() ? "(empty)" : "********"; }

bool TryConnection(const char* name, const std::function<void()>& point, db::Connection& connection,
                   std::ostream& out) {
  try {
    point();
    connection.Connect();
    connection.Disconnect();
    out << name << ": reachable\n";
    return true;
  } catch (const std::exception& e) {
    out << name << ": NOT reachable: " << e.what() << "\n";
    return false;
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
      << " s TEMPOLIMITE_LEITURA=" << s.tempo_leitura << " s\n";
  bool ok = TryConnection(
      "internal (ERP) database", [&] { s.ApontaCon(); }, s.con, out);
  ok = TryConnection(
           "photo database", [&] { s.ApontaConFotos(); }, s.con_fotos, out) &&
       ok;
  ok = TryConnection(
           "external (store) database", [&] { s.ApontaConExterno(); }, s.con_externo, out) &&
       ok;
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
