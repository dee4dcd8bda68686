// The product stage's column mapping: which result column of the catalogue query fills
// which store column, converted how. The benchmark's floor builds its statements from it.
#pragma once

namespace quendrel::sync {

enum class As { kInteger, kText, kFloat, kNow };

struct Mapping {
  const char* external;
  const char* internal;
  As as;
};

// The store columns in the order they are written, with their sources.
inline constexpr Mapping kProdutoMapping[] = {
    {"codigo", "codigo", As::kInteger},
    {"ativo", "ativo", As::kText},
    {"mostrarnainternet", "mostrarnainternet", As::kText},
    {"produto", "produto", As::kInteger},
    {"nome", "nome", As::kText},
    {"descricao", "descricao", As::kText},
    {"naocontrolanada", "naocontrolanada", As::kText},
    {"controlasabor", "controlasabor", As::kText},
    {"marca", "marca", As::kInteger},
    {"modelo", "modelo", As::kInteger},
    {"nomemarca", "descmarca", As::kText},
    {"nomemodelo", "descmodelo", As::kText},
    {"tamanho", "tamanho", As::kText},
    {"valor1", "valor1", As::kFloat},
    {"valor2", "valor2", As::kFloat},
    {"valor3", "valor3", As::kFloat},
    {"valor4", "valor4", As::kFloat},
    {"multiplo", "multiplo", As::kInteger},
    {"grupo", "grupo", As::kInteger},
    {"descgrupo", "descgrupo", As::kText},
    {"subgrupo", "subgrupo", As::kInteger},
    {"descsubgrupo", "descsubgrupo", As::kText},
    {"altura", "altura", As::kFloat},
    {"largura", "largura", As::kFloat},
    {"comprimento", "comprimento", As::kFloat},
    {"diametro", "diametro", As::kFloat},
    {"peso_bruto", "peso_bruto", As::kFloat},
    {"ultima_atualizacao", nullptr, As::kNow},
    {"destaque_internet", "destaque_internet", As::kText},
};

}  // namespace quendrel::sync
