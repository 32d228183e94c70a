// QUBPRINT's texts in the four languages of the suite.
#include "messages.h"

namespace qubprint {

namespace {

// Index of the column of TEXTS that message() reads, shared by every call in the program. It
// starts at 0, so the first column is used until setMessageLanguage is called. In the shown code,
// only setMessageLanguage changes it, and it keeps the value within 0 to 3. TEXTS is indexed
// directly by a MessageId, so each row's place in the table is the numeric value of the id it
// serves.
int currentLanguage = 0;

// Catalan, Spanish, Galician-Portuguese, Aranese; code page 850 bytes.
const std::string TEXTS[MSG_COUNT][4] = {
    {"P\x85gina", "P\xA0gina", "P\xA0gina", "Pagina"},
    {"de", "de", "de", "de"},
    {"F1:Ajuda|Esc:Sortir|/:Cerca|G:P\x85gina|P:PDF|T:Text|X:XLSX|C:CSV|I:Imprimir|RePag AvPag Inici Fi \x1B\x1A",
     "F1:Ayuda|Esc:Salir|/:Buscar|G:P\xA0gina|P:PDF|T:Texto|X:XLSX|C:CSV|I:Imprimir|RePag AvPag Inicio Fin \x1B\x1A",
     "F1:Ajuda|Esc:Sair|/:Buscar|G:P\xA0gina|P:PDF|T:Texto|X:XLSX|C:CSV|I:Imprimir|RePag AvPag In\xA1" "cio Fim \x1B\x1A",
     "F1:Ajuda|Esc:Gesir|/:Cercar|G:Pagina|P:PDF|T:T\x8Axte|X:XLSX|C:CSV|I:Imprimir|RePag AvPag Inici Fin \x1B\x1A"},
    {"Desa com a PDF: ", "Guardar como PDF: ", "Guardar como PDF: ", "Sauvar coma PDF: "},
    {"Desa com a text: ", "Guardar como texto: ", "Guardar como texto: ", "Sauvar coma t\x8Axte: "},
    {"Desa com a full de c\x85lcul: ", "Guardar como hoja de c\xA0lculo: ", "Guardar como folha de c\xA0lculo: ",
     "Sauvar coma huelha de calcul: "},
    {"Llistat", "Listado", "Listagem", "Lista"},
    {"TOTAL", "TOTAL", "TOTAL", "TOTAU"},
    {"Impressora: ", "Impresora: ", "Impressora: ", "Imprimidora: "},
    {"Desat: ", "Guardado: ", "Guardado: ", "Sauvat: "},
    {"Enviat a la impressora ", "Enviado a la impresora ", "Enviado \x85 impressora ",
     "Mandat ara imprimidora "},
    {"No es pot escriure ", "No se puede escribir ", "Nom se pode escrever ", "Non se pot escr\xA1uer "},
    {"No s'ha pogut fer el PDF", "No se ha podido generar el PDF", "Nom se pudo gerar o PDF",
     "Non s'a pogut h\x82r eth PDF"},
    {"No hi ha cap servei d'impressi\xA2 (lp)", "No hay ning\xA3n servicio de impresi\xA2n (lp)",
     "Nom h\xA0 servi\x87o de impressom (lp)", "Non i a cap servici d'impression (lp)"},
    {"La impressora ha refusat la feina: ", "La impresora ha rechazado el trabajo: ",
     "A impressora rejeitou o trabalho: ", "Era imprimidora a refusat eth trabalh: "},
    {"No es troba el fitxer d'impressi\xA2 ", "No se encuentra el fichero de impresi\xA2n ",
     "Nom se acha o ficheiro de impressom ", "Non se tr\x95" "be eth fichi\x8A d'impression "},
    {"No es pot llegir el fitxer d'impressi\xA2 ", "No se puede leer el fichero de impresi\xA2n ",
     "Nom se pode ler o ficheiro de impressom ", "Non se pot liger eth fichi\x8A d'impression "},
    {"El llistat \x82s buit", "El listado est\xA0 vac\xA1o", "A listagem est\xA0 vazia",
     "Era lista ei voeda"},
    {" registres il\xFAlegibles omesos", " registros ilegibles omitidos", " registos ileg\xA1veis omitidos",
     " registres illegibles deishadi"},
    {"Sense registre DEVICE: es mostra en pantalla", "Sin registro DEVICE: se muestra en pantalla",
     "Sem registo DEVICE: mostra-se no ecr\xC6", "Sense registre DEVICE: se mostre en pantalha"},
    {"(la predeterminada)", "(la predeterminada)", "(a predeterminada)", "(era predeterminada)"},
    {"Un moment...", "Un momento...", "Um momento...", "Un moment..."},
    {"No hi ha cap terminal per mostrar el llistat", "No hay ning\xA3n terminal para mostrar el listado",
     "Nom h\xA0 terminal para mostrar a listagem", "Non i a cap terminau ent\x85 mostrar era lista"},
    {" ja existeix. El substitueixo? (S/N) ", " ya existe. \xA8Lo sustituyo? (S/N) ",
     " j\xA0 existe. Substitu\xA1-lo? (S/N) ", " ja exist\xA1s. Rempla\x87" "ar? (O/N) "},
    {"S", "S", "S", "O"},
    {"N", "N", "N", "N"},
    {"Cerca: ", "Buscar: ", "Buscar: ", "Cercar: "},
    {"Cerca enrere: ", "Buscar hacia atr\xA0s: ", "Buscar para tr\xA0s: ", "Cercar ent\x85 darr\x8Ar: "},
    {"No s'ha trobat: ", "No se ha encontrado: ", "Nom se achou: ", "Non s'a trobat: "},
    {"Ves a la p\x85gina: ", "Ir a la p\xA0gina: ", "Ir \x85 p\xA0gina: ", "Anar ara pagina: "},
    {"No hi ha la p\x85gina ", "No existe la p\xA0gina ", "Nom existe a p\xA0gina ", "Non i a era pagina "},
    {"Desant... p\x85gina ", "Guardando... p\xA0gina ", "Guardando... p\xA0gina ", "Sauvant... pagina "},
    {"Esc: cancel\xFAla", "Esc: cancelar", "Esc: cancelar", "Esc: anullar"},
    {"Cancel\xFAlat: no s'ha desat res", "Cancelado: no se ha guardado nada", "Cancelado: nom se guardou nada",
     "Anullat: non s'a sauvat arren"},
    {"No hi ha cap lletra de pas fix per al PDF", "No hay ninguna fuente de paso fijo para el PDF",
     "Nom h\xA0 nengumha fonte de passo fixo para o PDF", "Non i a cap letra de pas fix ent\x85 eth PDF"},
    {"Tecles del visor", "Teclas del visor", "Teclas do visor", "Tecles deth visor"},
    {"RePag / AvPag    p\x85gina anterior / seg\x81" "ent\n"
     "Inici / Fi       primera / darrera p\x85gina\n"
     "\x18 / \x19            una l\xA1nia amunt / avall\n"
     "\x1B / \x1A            10 columnes a l'esquerra / a la dreta\n"
     "G, Ctrl+G        anar a una p\x85gina\n"
     "/                cercar endavant (maj\xA3scules i accents no compten)\n"
     "?                cercar enrere\n"
     "F3               seg\x81" "ent coincid\x8A" "ncia\n"
     "P                desar com a PDF\n"
     "T                desar com a text\n"
     "X, C             desar com a full de c\x85lcul (XLSX, CSV)\n"
     "I                imprimir\n"
     "F1               aquesta ajuda\n"
     "Esc, Ctrl+C      sortir",
     "RePag / AvPag    p\xA0gina anterior / siguiente\n"
     "Inicio / Fin     primera / \xA3ltima p\xA0gina\n"
     "\x18 / \x19            una l\xA1nea arriba / abajo\n"
     "\x1B / \x1A            10 columnas a la izquierda / a la derecha\n"
     "G, Ctrl+G        ir a una p\xA0gina\n"
     "/                buscar hacia adelante (sin distinguir may\xA3sculas ni acentos)\n"
     "?                buscar hacia atr\xA0s\n"
     "F3               siguiente coincidencia\n"
     "P                guardar como PDF\n"
     "T                guardar como texto\n"
     "X, C             guardar como hoja de c\xA0lculo (XLSX, CSV)\n"
     "I                imprimir\n"
     "F1               esta ayuda\n"
     "Esc, Ctrl+C      salir",
     "RePag / AvPag    p\xA0gina anterior / seguinte\n"
     "In\xA1" "cio / Fim     primeira / \xA3ltima p\xA0gina\n"
     "\x18 / \x19            umha linha acima / abaixo\n"
     "\x1B / \x1A            10 colunas \x85 esquerda / \x85 direita\n"
     "G, Ctrl+G        ir a umha p\xA0gina\n"
     "/                buscar para diante (sem distinguir mai\xA3sculas nem acentos)\n"
     "?                buscar para tr\xA0s\n"
     "F3               seguinte coincid\x88ncia\n"
     "P                guardar como PDF\n"
     "T                guardar como texto\n"
     "X, C             guardar como folha de c\xA0lculo (XLSX, CSV)\n"
     "I                imprimir\n"
     "F1               esta ajuda\n"
     "Esc, Ctrl+C      sair",
     "RePag / AvPag    pagina anteriora / seguenta\n"
     "Inici / Fin      prum\x8Ara / darr\x8Ara pagina\n"
     "\x18 / \x19            ua linha amont / aval\n"
     "\x1B / \x1A            10 colomnes ara esqu\x8Arra / ara dreta\n"
     "G, Ctrl+G        anar a ua pagina\n"
     "/                cercar ent\x85 deuant (majuscules e accents non compden)\n"
     "?                cercar ent\x85 darr\x8Ar\n"
     "F3               coincid\x82ncia seguenta\n"
     "P                sauvar coma PDF\n"
     "T                sauvar coma t\x8Axte\n"
     "X, C             sauvar coma huelha de calcul (XLSX, CSV)\n"
     "I                imprimir\n"
     "F1               aguesta ajuda\n"
     "Esc, Ctrl+C      gesir"},
    {"Premeu una tecla per tornar al llistat", "Pulse una tecla para volver al listado",
     "Prema umha tecla para voltar \x85 listagem", "Premetz ua tecla ent\x85 tornar ara lista"},
    {"\xE9s: QUBPRINT [--help]\n"
     "\n"
     "Llegeix el fitxer d'impressi\xA2 del terminal (QUBTMP + qubprint.tmp) i, segons\n"
     "el seu registre DEVICE, mostra el llistat en pantalla, el desa com a PDF (un nom\n"
     "acabat en .PDF), com a text (.TXT) o com a full de c\x85lcul (.XLSX, .CSV), o\n"
     "l'envia a la impressora amb lp.\n"
     "\n"
     "Codis de sortida: 0 fet; 1 no hi ha fitxer d'impressi\xA2, no es pot llegir o no\n"
     "hi ha terminal; 2 no es pot escriure la sortida; 3 no hi ha servei d'impressi\xA2;\n"
     "4 la impressora ha refusat la feina; 5 arguments incorrectes.\n",
     "Uso: QUBPRINT [--help]\n"
     "\n"
     "Lee el fichero de impresi\xA2n del terminal (QUBTMP + qubprint.tmp) y, seg\xA3n su\n"
     "registro DEVICE, muestra el listado en pantalla, lo guarda como PDF (un nombre\n"
     "acabado en .PDF), como texto (.TXT) o como hoja de c\xA0lculo (.XLSX, .CSV), o lo\n"
     "env\xA1" "a a la impresora con lp.\n"
     "\n"
     "C\xA2" "digos de salida: 0 hecho; 1 no hay fichero de impresi\xA2n, no se puede leer\n"
     "o no hay terminal; 2 no se puede escribir la salida; 3 no hay servicio de\n"
     "impresi\xA2n; 4 la impresora ha rechazado el trabajo; 5 argumentos incorrectos.\n",
     "Uso: QUBPRINT [--help]\n"
     "\n"
     "L\x88 o ficheiro de impressom do terminal (QUBTMP + qubprint.tmp) e, segundo o\n"
     "seu registo DEVICE, mostra a listagem no ecr\xC6, guarda-a como PDF (um nome\n"
     "acabado em .PDF), como texto (.TXT) ou como folha de c\xA0lculo (.XLSX, .CSV),\n"
     "ou envia-a \x85 impressora com lp.\n"
     "\n"
     "C\xA2" "digos de sa\xA1" "da: 0 feito; 1 nom h\xA0 ficheiro de impressom, nom se pode ler\n"
     "ou nom h\xA0 terminal; 2 nom se pode escrever a sa\xA1" "da; 3 nom h\xA0 servi\x87o de\n"
     "impressom; 4 a impressora rejeitou o trabalho; 5 argumentos incorretos.\n",
     "\xE9s: QUBPRINT [--help]\n"
     "\n"
     "Ligen eth fichi\x8A d'impression deth terminau (QUBTMP + qubprint.tmp) e, segontes\n"
     "eth sv\x82 registre DEVICE, mostre era lista en pantalha, la sauve coma PDF (un\n"
     "nom acabat en .PDF), coma t\x8Axte (.TXT) o coma huelha de calcul (.XLSX,\n"
     ".CSV), o la mande ara imprimidora damb lp.\n"
     "\n"
     "C\xA2" "dis de sortida: 0 fet; 1 non i a fichi\x8A d'impression, non se pot liger o\n"
     "non i a terminau; 2 non se pot escr\xA1uer era sortida; 3 non i a cap servici\n"
     "d'impression; 4 era imprimidora a refusat eth trabalh; 5 arguments incorrectes.\n"},
    {"Argument desconegut: ", "Argumento desconocido: ", "Argumento desconhecido: ",
     "Argument desconeishut: "},
};

}  // namespace

// Any language outside 0 to 3 falls back to 0 instead of being kept. For example, 2 selects the
// third column, while 4 or -1 both select the first. This keeps currentLanguage a valid column
// index, which message() relies on because it does no check of its own. The change applies to
// every later message() call. References already handed out still point at their old strings, so
// text fetched before the call stays in the earlier language.
void setMessageLanguage(int language) {
    currentLanguage = (language >= 0 && language < 4) ? language : 0;
}

// The result is read in two steps: the row given by the id's numeric value, then the column given
// by currentLanguage. For example, with language 1, message(id) returns the second string of row
// id. The id must be below MSG_COUNT. The reference points into static storage, so it stays valid
// for the whole run. The bytes are returned exactly as stored, and any conversion for the screen
// or a file is left to the caller.
const std::string& message(MessageId id) { return TEXTS[id][currentLanguage]; }

}  // namespace qubprint
