// QUBPRINT's texts in the four languages of the suite.
#include "messages.h"

namespace qubprint {

namespace {

int currentLanguage = 0;

// Catalan, Spanish, Galician-Portuguese, Aranese; code page 850 bytes.
const std::string TEXTS[MSG_COUNT][4] = {
    {"P\x85gina", "P\xA0gina", "P\xA0gina", "Pagina"},
    {"de", "de", "de", "de"},
    {"RePag AvPag Inici Fi \x1B\x1A  P:PDF  T:Text  I:Imprimir  Esc:Sortir",
     "RePag AvPag Inicio Fin \x1B\x1A  P:PDF  T:Texto  I:Imprimir  Esc:Salir",
     "RePag AvPag Inicio Fin \x1B\x1A  P:PDF  T:Texto  I:Imprimir  Esc:Sair",
     "RePag AvPag Inici Fin \x1B\x1A  P:PDF  T:T\x8Axte  I:Imprimir  Esc:Gesir"},
    {"Desa com a PDF: ", "Guardar como PDF: ", "Gardar como PDF: ", "Sauvar coma PDF: "},
    {"Desa com a text: ", "Guardar como texto: ", "Gardar como texto: ", "Sauvar coma t\x8Axte: "},
    {"Impressora: ", "Impresora: ", "Impresora: ", "Imprimidora: "},
    {"Desat: ", "Guardado: ", "Gardado: ", "Sauvat: "},
    {"Enviat a la impressora ", "Enviado a la impresora ", "Enviado \x85 impresora ",
     "Mandat ara imprimidora "},
    {"No es pot escriure ", "No se puede escribir ", "Non se pode escribir ", "Non se pot escr\xA1uer "},
    {"No s'ha pogut fer el PDF", "No se ha podido generar el PDF", "Non se puido xerar o PDF",
     "Non s'a pogut h\x82r eth PDF"},
    {"No hi ha cap servei d'impressi\xA2 (lp)", "No hay ning\xA3n servicio de impresi\xA2n (lp)",
     "Non h\xA0 servizo de impresi\xA2n (lp)", "Non i a cap servici d'impression (lp)"},
    {"La impressora ha refusat la feina: ", "La impresora ha rechazado el trabajo: ",
     "A impresora rexeitou o traballo: ", "Era imprimidora a refusat eth trabalh: "},
    {"No es troba el fitxer d'impressi\xA2 ", "No se encuentra el fichero de impresi\xA2n ",
     "Non se atopa o ficheiro de impresi\xA2n ", "Non se tr\x95" "be eth fichi\x8A d'impression "},
    {"No es pot llegir el fitxer d'impressi\xA2 ", "No se puede leer el fichero de impresi\xA2n ",
     "Non se pode ler o ficheiro de impresi\xA2n ", "Non se pot liger eth fichi\x8A d'impression "},
    {"El llistat \x82s buit", "El listado est\xA0 vac\xA1o", "A listaxe est\xA0 baleira",
     "Era lista ei voeda"},
    {" registres il\xFAlegibles omesos", " registros ilegibles omitidos", " rexistros ilexibles omitidos",
     " registres illegibles deishadi"},
    {"Sense registre DEVICE: es mostra en pantalla", "Sin registro DEVICE: se muestra en pantalla",
     "Sen rexistro DEVICE: m\xA2strase en pantalla", "Sense registre DEVICE: se mostre en pantalha"},
    {"(la predeterminada)", "(la predeterminada)", "(a predeterminada)", "(era predeterminada)"},
    {"Un moment...", "Un momento...", "Un momento...", "Un moment..."},
    {"No hi ha cap terminal per mostrar el llistat", "No hay ning\xA3n terminal para mostrar el listado",
     "Non h\xA0 terminal para amosar a listaxe", "Non i a cap terminau ent\x85 mostrar era lista"},
    {" ja existeix. El substitueixo? (S/N) ", " ya existe. \xA8Lo sustituyo? (S/N) ",
     " xa existe. Substitu\xA1lo? (S/N) ", " ja exist\xA1s. Rempla\x87" "ar? (O/N) "},
    {"S", "S", "S", "O"},
    {"N", "N", "N", "N"},
};

}  // namespace

void setMessageLanguage(int language) {
    currentLanguage = (language >= 0 && language < 4) ? language : 0;
}

const std::string& message(MessageId id) { return TEXTS[id][currentLanguage]; }

}  // namespace qubprint
