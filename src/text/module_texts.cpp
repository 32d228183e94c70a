/*
 * Keeps every message of these modules in four languages in one constant table, copies it on first
 * use into a two-dimensional string array indexed by text id and language, and hands out
 * references into that array. The two-argument moduleText picks a cell directly; the one-argument
 * form takes the language from the session. fillText then puts caller values into the numbered
 * "{1}".."{9}" placeholders that some texts carry. recordManagerCause and fileStatusCause turn a
 * record-manager status or a platform file status into a cause text in the session language, both
 * going through moduleText, so they share its one-time filling of the array.
 */
#include "text/module_texts.h"

#include "platform/files.h"
#include "recman.h"
#include "session/session.h"

namespace {

// One message in its four languages. Lookup goes by the row's id, not by where the row stands in
// TEXTS: each id must appear exactly once, since a repeated id would overwrite the earlier copy in
// the lookup array while leaving some other id's slot empty, and the size check below counts rows
// only.
struct TextRow {
    // Used directly as the first index of moduleText's array, so it must be below
    // MODULE_TEXT_COUNT.
    ModuleTextId id;
    // Column index equals the language number given to moduleText (0 to 3). The bytes are copied
    // into std::string as they are, with no conversion. Where a hex escape is followed by a letter
    // that is also a hex digit, the literal is split into two adjacent literals ("\xA4" "ado"),
    // because a hex escape consumes every hex digit that follows it; written as one literal, the
    // escape would swallow those letters.
    const char* texts[4];  // Catalan, Spanish, Galician-Portuguese, Aranese
};

// Code page 850 bytes, in the order of ModuleTextId.
const TextRow TEXTS[] = {
    {TEXT_CAUSE_NOT_FOUND, {"el fitxer no existeix", "el fichero no existe", "o ficheiro nom existe",
                            "eth fich\x8Ar non exist\xA1s"}},
    {TEXT_CAUSE_DISK_FULL, {"el disc \x82s ple", "el disco est\xA0 lleno", "o disco est\xA0 cheio",
                            "eth disc ei plen"}},
    {TEXT_CAUSE_NO_PERMISSION, {"sense perm\xA1s", "sin permiso", "sem permissom", "sense perm\xA1s"}},
    {TEXT_CAUSE_HELD, {"en \xA3s per un altre proc\x82s", "en uso por otro proceso", "em uso por outro processo",
                       "en \xA3s per un aute proc\x82s"}},
    {TEXT_CAUSE_RECORD_HELD,
     {"registre bloquejat per un altre proc\x82s", "registro bloqueado por otro proceso",
      "registo bloqueado por outro processo", "registre blocat per un aute proc\x82s"}},
    {TEXT_CAUSE_NOT_A_RECORD_FILE,
     {"no \x82s un fitxer de dades o est\x85 malm\x8As", "no es un fichero de datos o est\xA0 da\xA4" "ado",
      "nom \x82 um ficheiro de dados ou est\xA0 danado", "non ei un fich\x8Ar de donades o ei damnat"}},
    {TEXT_CAUSE_IO_ERROR, {"error de lectura o escriptura", "error de lectura o escritura",
                           "erro de leitura ou escrita", "error de lectura o escritura"}},
    {TEXT_CAUSE_NOT_REGULAR,
     {"no \x82s un fitxer normal (una FIFO, un dispositiu o un directori)",
      "no es un fichero normal (una FIFO, un dispositivo o un directorio)",
      "nom \x82 um ficheiro normal (umha FIFO, um dispositivo ou um diret\xA2rio)",
      "non ei un fich\x8Ar normau (ua FIFO, un dispositiu o un directori)"}},
    {TEXT_CAUSE_DUPLICATE_KEY, {"clau duplicada", "clave duplicada", "chave duplicada", "clau duplicada"}},
    {TEXT_CAUSE_RECORD_MANAGER, {"error del gestor de registres", "error del gestor de registros",
                                 "erro do gestor de registos", "error deth gestor de registres"}},
    {TEXT_CAUSE_NOT_A_PROGRAM, {"no es pot executar", "no se puede ejecutar", "nom se pode executar",
                                "non se p\x95t executar"}},
    {TEXT_CAUSE_NOT_OPEN, {"el fitxer no \x82s obert", "el fichero no est\xA0 abierto", "o ficheiro nom est\xA0 aberto",
                           "eth fich\x8Ar non ei dob\x8Art"}},
    {TEXT_CAUSE_NO_SUCH_KEY, {"no hi ha aquesta clau", "no existe esa clave", "nom existe essa chave",
                              "non i a aguesta clau"}},
    {TEXT_CAUSE_INVALID_FILE_NAME, {"nom de fitxer no v\x85lid", "nombre de fichero no v\xA0lido",
                                    "nome de ficheiro nom v\xA0lido", "n\x95m de fich\x8Ar non valid"}},
    {TEXT_CAUSE_SHORT_RECORD, {"registre massa curt", "registro demasiado corto", "registo demasiado curto",
                               "registre massa cort"}},
    {TEXT_CAUSE_INVALID_KEY_COUNT,
     {"nombre de claus o de segments no v\x85lid", "n\xA3mero de claves o de segmentos no v\xA0lido",
      "n\xA3mero de chaves ou de segmentos nom v\xA0lido", "nombre de claus o de segments non valid"}},
    {TEXT_CAUSE_KEY_OUTSIDE_RECORD,
     {"segment de clau fora del registre", "segmento de clave fuera del registro",
      "segmento de chave fora do registo", "segment de clau def\x95ra deth registre"}},
    {TEXT_CAUSE_INVALID_RECORD_LENGTH,
     {"longitud de registre no v\x85lida", "longitud de registro no v\xA0lida", "comprimento de registo nom v\xA0lido",
      "longitud de registre non valida"}},
    {TEXT_CAUSE_KEY_TOO_LONG, {"clau de m\x82s de 255 bytes", "clave de m\xA0s de 255 bytes",
                               "chave de mais de 255 bytes", "clau de m\x8As de 255 bytes"}},
    {TEXT_CAUSE_NO_RECORD_THERE,
     {"no hi ha cap registre en aquesta posici\xA2", "no hay ning\xA3n registro en esa posici\xA2n",
      "nom h\xA0 nengum registo nessa posi\x87om", "non i a cap de registre en aguesta posicion"}},
    {TEXT_CAUSE_INVALID_COLLATING,
     {"ordenaci\xA2 alfab\x8Atica no v\x85lida", "orden alfab\x82tico no v\xA0lido", "ordem alfab\x82tica nom v\xA0lida",
      "ordenacion alfabetica non valida"}},
    {TEXT_CAUSE_FILE_EXISTS, {"el fitxer ja existeix", "el fichero ya existe", "o ficheiro j\xA0 existe",
                              "eth fich\x8Ar ja exist\xA1s"}},
    {TEXT_CAUSE_READ_ONLY,
     {"fitxer obert nom\x82s per llegir (sense perm\xA1s per escriure'l o escriure a la seva carpeta)",
      "fichero abierto solo para leer (sin permiso para escribirlo o escribir en su carpeta)",
      "ficheiro aberto s\xA2 para ler (sem permissom para escrev\x88-lo ou escrever na sua pasta)",
      "fich\x8Ar dob\x8Art solament ent\x85 l\x82ger (sense perm\xA1s ent\x85 escr\xA1uer-lo o escr\xA1uer ena sua carpeta)"}},
    {TEXT_QUBREC_USAGE,
     {"\xA3s: qubrec create FITXER DICCIONARI\n"
      "     qubrec stat FITXER\n"
      "     qubrec load FITXER [REGISTRES]\n"
      "     qubrec insert FITXER [REGISTRES]\n"
      "     qubrec dump FITXER [--key N]\n"
      "     qubrec lock FITXER POSICI\xE0 SEGONS\n"
      "     qubrec link FITXER SERVIDOR TAULA\n"
      "     qubrec copy ORIGEN DEST\xD6\n",
      "uso: qubrec create FICHERO DICCIONARIO\n"
      "     qubrec stat FICHERO\n"
      "     qubrec load FICHERO [REGISTROS]\n"
      "     qubrec insert FICHERO [REGISTROS]\n"
      "     qubrec dump FICHERO [--key N]\n"
      "     qubrec lock FICHERO POSICI\xE0N SEGUNDOS\n"
      "     qubrec link FICHERO SERVIDOR TABLA\n"
      "     qubrec copy ORIGEN DESTINO\n",
      "uso: qubrec create FICHEIRO DICION\xB5RIO\n"
      "     qubrec stat FICHEIRO\n"
      "     qubrec load FICHEIRO [REGISTOS]\n"
      "     qubrec insert FICHEIRO [REGISTOS]\n"
      "     qubrec dump FICHEIRO [--key N]\n"
      "     qubrec lock FICHEIRO POSI\x80OM SEGUNDOS\n"
      "     qubrec link FICHEIRO SERVIDOR TABELA\n"
      "     qubrec copy ORIGEM DESTINO\n",
      "\xA3s: qubrec create FICH\xD4R DICCIONARI\n"
      "     qubrec stat FICH\xD4R\n"
      "     qubrec load FICH\xD4R [REGISTRES]\n"
      "     qubrec insert FICH\xD4R [REGISTRES]\n"
      "     qubrec dump FICH\xD4R [--key N]\n"
      "     qubrec lock FICH\xD4R POSICION SEGONDES\n"
      "     qubrec link FICH\xD4R SERVIDOR TAULA\n"
      "     qubrec copy ORIGINA DESTINACION\n"}},
    {TEXT_QUBREC_RECORD, {"registre ", "registro ", "registo ", "registre "}},
    {TEXT_QUBREC_NOTHING_LOADED, {"no s'ha carregat res", "no se ha cargado nada", "nom se carregou nada",
                                  "non s'a cargat arren"}},
    {TEXT_QUBREC_CANNOT_WRITE_OUTPUT, {"no es pot escriure la sortida", "no se puede escribir la salida",
                                       "nom se pode escrever a sa\xA1" "da", "non se p\x95t escr\xA1uer era sortida"}},
    {TEXT_QUBREC_NOT_A_DICTIONARY,
     {"no \x82s un diccionari (s'esperaven la longitud i l'especificaci\xA2)",
      "no es un diccionario (se esperaban la longitud y la especificaci\xA2n)",
      "nom \x82 um dicion\xA0rio (esperavam-se o comprimento e a especifica\x87om)",
      "non ei un diccionari (s'esperauen era longitud e era especificacion)"}},
    {TEXT_QUBREC_POSITION, {"posici\xA2 ", "posici\xA2n ", "posi\x87om ", "posicion "}},
    {TEXT_QUBREC_KEY_RANGE,
     {"--key pren un n\xA3mero de clau de 0 a {1}", "--key toma un n\xA3mero de clave de 0 a {1}",
      "--key toma um n\xA3mero de chave de 0 a {1}", "--key pren un nombre de clau de 0 a {1}"}},
    {TEXT_QUBREC_POSITION_RANGE,
     {"POSICI\xE0 ha de ser una posici\xA2 de registre (d'1 a {1})",
      "POSICI\xE0N debe ser una posici\xA2n de registro (de 1 a {1})",
      "POSI\x80OM deve ser umha posi\x87om de registo (de 1 a {1})",
      "POSICION a de \x8Aster ua posicion de registre (de 1 a {1})"}},
    {TEXT_QUBREC_SECONDS_RANGE,
     {"SEGONS ha de ser un nombre de 0 a {1}", "SEGUNDOS debe ser un n\xA3mero de 0 a {1}",
      "SEGUNDOS deve ser um n\xA3mero de 0 a {1}", "SEGONDES a de \x8Aster un nombre de 0 a {1}"}},
    {TEXT_QUBREC_DATA_FILE_THERE,
     {"ja hi ha un fitxer de dades; primer moveu-lo amb qubrec copy a un enlla\x87 d'un altre nom",
      "ya hay un fichero de datos; antes mu\x82valo con qubrec copy a un enlace de otro nombre",
      "j\xA0 h\xA0 um ficheiro de dados; antes mova-o com qubrec copy a umha liga\x87om doutro nome",
      "ja i a un fich\x8Ar de donades; prum\x8Ar botatz-lo damb qubrec copy a un ligam d'un aute n\x95m"}},
    {TEXT_QUBREC_LINK_NAMES,
     {"TAULA pren d'1 a 48 lletres min\xA3scules, xifres i '_', i SERVIDOR una l\xA1nia",
      "TABLA lleva de 1 a 48 letras min\xA3sculas, cifras y '_', y SERVIDOR una l\xA1nea",
      "TABELA leva de 1 a 48 letras min\xA3sculas, cifras e '_', e SERVIDOR umha linha",
      "TAULA pren de 1 a 48 letres minuscules, chifres e '_', e SERVIDOR ua linha"}},
    {TEXT_QUBREC_TEMPORARY_FILE, {"fitxer temporal", "fichero temporal", "ficheiro tempor\xA0rio",
                                  "fich\x8Ar temporau"}},
    {TEXT_QUBREC_CANNOT_WRITE_TEMPORARY,
     {"no es pot escriure el fitxer temporal", "no se puede escribir el fichero temporal",
      "nom se pode escrever o ficheiro tempor\xA0rio", "non se p\x95t escr\xA1uer eth fich\x8Ar temporau"}},
    {TEXT_QUBREC_RECORD_OF, {"registre {1} de {2}", "registro {1} de {2}", "registo {1} de {2}",
                             "registre {1} de {2}"}},
    {TEXT_QUBREC_READING, {"llegint {1}", "leyendo {1}", "lendo {1}", "legent {1}"}},
    {TEXT_QUBREC_CREATING, {"creant {1}", "creando {1}", "criando {1}", "creant {1}"}},
    {TEXT_QUBREC_LOADING,
     {"carregant {1} (no s'ha creat)", "cargando {1} (no se ha creado)", "carregando {1} (nom se criou)",
      "cargant {1} (non s'a creat)"}},
    {TEXT_QUBREC_COUNT_MISMATCH,
     {"{1} registres llegits de {2}, per\xA2 {3} carregats i {4} a {5}",
      "{1} registros le\xA1" "dos de {2}, pero {3} cargados y {4} en {5}",
      "{1} registos lidos de {2}, mas {3} carregados e {4} em {5}",
      "{1} registres legits de {2}, m\x8As {3} cargadi e {4} en {5}"}},
    {TEXT_QUBREC_HELP,
     {"\xA3s: qubrec ORDRE FITXER ...\n"
      "Crea, carrega, bolca i examina els fitxers de dades de la instal\xB7laci\xA2.\n"
      "\n"
      "  create FITXER DICCIONARI\n"
      "      fa un fitxer de dades buit amb la forma del diccionari (ddf\\*.xdf)\n"
      "  stat FITXER\n"
      "      mostra la longitud dels registres, les claus i els seus segments i quants\n"
      "      registres hi ha\n"
      "  load FITXER [REGISTRES]\n"
      "      afegeix els registres de longitud fixa de REGISTRES (o de l'entrada\n"
      "      est\x85ndard) en una sola transacci\xA2: tots o cap\n"
      "  insert FITXER [REGISTRES]\n"
      "      afegeix els registres un per un, cadascun la seva escriptura amb els\n"
      "      bloquejos de sempre; diu el primer registre refusat i el seu estat\n"
      "  dump FITXER [--key N]\n"
      "      escriu els registres a la sortida est\x85ndard en l'ordre de la clau N (0)\n"
      "  lock FITXER POSICI\xE0 SEGONS\n"
      "      bloqueja el registre d'aquesta posici\xA2 durant SEGONS segons\n"
      "  link FITXER SERVIDOR TAULA\n"
      "      posa a FITXER un fitxer d'enlla\x87 que porta el fitxer a la taula TAULA\n"
      "      del servidor de dades SERVIDOR\n"
      "  copy ORIGEN DEST\xD6\n"
      "      fa el fitxer nou DEST\xD6 amb la forma, els registres i les posicions\n"
      "      d'ORIGEN, d'un fitxer local al servidor o al rev\x82s; tot o res\n"
      "\n"
      "Un fitxer d'enlla\x87 ocupa el lloc del fitxer de dades i diu:\n"
      "  RECMAN-PGSQL\n"
      "  server=host=SERVIDOR port=5432 dbname=BASE user=USUARI\n"
      "  table=TAULA     (d'1 a 48 lletres min\xA3scules, xifres i '_')\n"
      "\n"
      "Codis de sortida: 0 fet, 1 ha fallat (l'estat entre par\x82ntesis i la causa),\n"
      "2 arguments incorrectes.\n",
      "uso: qubrec ORDEN FICHERO ...\n"
      "Crea, carga, vuelca y examina los ficheros de datos de la instalaci\xA2n.\n"
      "\n"
      "  create FICHERO DICCIONARIO\n"
      "      crea un fichero de datos vac\xA1o con la forma del diccionario (ddf\\*.xdf)\n"
      "  stat FICHERO\n"
      "      muestra la longitud de los registros, las claves y sus segmentos y\n"
      "      cu\xA0ntos registros hay\n"
      "  load FICHERO [REGISTROS]\n"
      "      a\xA4" "ade los registros de longitud fija de REGISTROS (o de la entrada\n"
      "      est\xA0ndar) en una sola transacci\xA2n: todos o ninguno\n"
      "  insert FICHERO [REGISTROS]\n"
      "      a\xA4" "ade los registros uno a uno, cada uno su escritura con los\n"
      "      bloqueos de siempre; dice el primer registro rechazado y su estado\n"
      "  dump FICHERO [--key N]\n"
      "      escribe los registros en la salida est\xA0ndar por orden de la clave N (0)\n"
      "  lock FICHERO POSICI\xE0N SEGUNDOS\n"
      "      bloquea el registro de esa posici\xA2n durante SEGUNDOS segundos\n"
      "  link FICHERO SERVIDOR TABLA\n"
      "      pone en FICHERO un fichero de enlace que lleva el fichero a la tabla\n"
      "      TABLA del servidor de datos SERVIDOR\n"
      "  copy ORIGEN DESTINO\n"
      "      crea el fichero nuevo DESTINO con la forma, los registros y las\n"
      "      posiciones de ORIGEN, de un fichero local al servidor o al rev\x82s;\n"
      "      todo o nada\n"
      "\n"
      "Un fichero de enlace ocupa el lugar del fichero de datos y dice:\n"
      "  RECMAN-PGSQL\n"
      "  server=host=SERVIDOR port=5432 dbname=BASE user=USUARIO\n"
      "  table=TABLA     (de 1 a 48 letras min\xA3sculas, cifras y '_')\n"
      "\n"
      "C\xA2" "digos de salida: 0 hecho, 1 ha fallado (el estado entre par\x82ntesis y la\n"
      "causa), 2 argumentos incorrectos.\n",
      "uso: qubrec ORDEM FICHEIRO ...\n"
      "Cria, carrega, despeja e examina os ficheiros de dados da instala\x87om.\n"
      "\n"
      "  create FICHEIRO DICION\xB5RIO\n"
      "      cria um ficheiro de dados vazio com a forma do dicion\xA0rio (ddf\\*.xdf)\n"
      "  stat FICHEIRO\n"
      "      mostra o comprimento dos registos, as chaves e os seus segmentos e\n"
      "      quantos registos h\xA0\n"
      "  load FICHEIRO [REGISTOS]\n"
      "      acrescenta os registos de comprimento fixo de REGISTOS (ou da entrada\n"
      "      padr\xC6o) numha s\xA2 transac\x87om: todos ou nengum\n"
      "  insert FICHEIRO [REGISTOS]\n"
      "      acrescenta os registos um a um, cada um a sua escrita com os\n"
      "      bloqueios de sempre; diz o primeiro registo recusado e o seu estado\n"
      "  dump FICHEIRO [--key N]\n"
      "      escreve os registos na sa\xA1" "da padr\xC6o na ordem da chave N (0)\n"
      "  lock FICHEIRO POSI\x80OM SEGUNDOS\n"
      "      bloqueia o registo dessa posi\x87om durante SEGUNDOS segundos\n"
      "  link FICHEIRO SERVIDOR TABELA\n"
      "      pom em FICHEIRO um ficheiro de liga\x87om que leva o ficheiro \x85 tabela\n"
      "      TABELA do servidor de dados SERVIDOR\n"
      "  copy ORIGEM DESTINO\n"
      "      cria o ficheiro novo DESTINO com a forma, os registos e as posi\x87ons\n"
      "      de ORIGEM, dum ficheiro local ao servidor ou ao rev\x82s; tudo ou nada\n"
      "\n"
      "Um ficheiro de liga\x87om ocupa o lugar do ficheiro de dados e diz:\n"
      "  RECMAN-PGSQL\n"
      "  server=host=SERVIDOR port=5432 dbname=BASE user=UTENTE\n"
      "  table=TABELA    (de 1 a 48 letras min\xA3sculas, cifras e '_')\n"
      "\n"
      "C\xA2" "digos de sa\xA1" "da: 0 feito, 1 falhou (o estado entre par\x88nteses e a causa),\n"
      "2 argumentos incorretos.\n",
      "\xA3s: qubrec ORDRE FICH\xD4R ...\n"
      "Cree, cargue, bolque e examine es fich\x8Ars de donades dera installacion.\n"
      "\n"
      "  create FICH\xD4R DICCIONARI\n"
      "      h\x8A un fich\x8Ar de donades vuet damb era forma deth diccionari (ddf\\*.xdf)\n"
      "  stat FICH\xD4R\n"
      "      mostre era longitud des registres, es claus e es sons segments e quants\n"
      "      registres i a\n"
      "  load FICH\xD4R [REGISTRES]\n"
      "      apond es registres de longitud fixa de REGISTRES (o dera entrada\n"
      "      estandard) en ua soleta transaccion: toti o cap\n"
      "  insert FICH\xD4R [REGISTRES]\n"
      "      apond es registres un per un, cadun era sua escritura damb es\n"
      "      blocatges de tostemps; ditz eth prumer registre refusat e eth sv\x82 estat\n"
      "  dump FICH\xD4R [--key N]\n"
      "      escriu es registres ena sortida estandard en orde dera clau N (0)\n"
      "  lock FICH\xD4R POSICION SEGONDES\n"
      "      bloque eth registre d'aguesta posicion pendent SEGONDES segondes\n"
      "  link FICH\xD4R SERVIDOR TAULA\n"
      "      bote en FICH\xD4R un fich\x8Ar de ligam que mie eth fich\x8Ar ara taula TAULA\n"
      "      deth servidor de donades SERVIDOR\n"
      "  copy ORIGINA DESTINACION\n"
      "      h\x8A eth fich\x8Ar nau DESTINACION damb era forma, es registres e es\n"
      "      posicions d'ORIGINA, d'un fich\x8Ar locau ath servidor o ath rev\x82s;\n"
      "      tot o arren\n"
      "\n"
      "Un fich\x8Ar de ligam ocupe eth lo\x87 deth fich\x8Ar de donades e ditz:\n"
      "  RECMAN-PGSQL\n"
      "  server=host=SERVIDOR port=5432 dbname=BASA user=USUARI\n"
      "  table=TAULA     (de 1 a 48 letres minuscules, chifres e '_')\n"
      "\n"
      "C\xA2" "dis de sortida: 0 h\x8At, 1 a falhat (er estat entre parentesis e era causa),\n"
      "2 arguments incorr\x8A" "ctes.\n"}},
    {TEXT_QUBREC_UNKNOWN_COMMAND, {"ordre desconeguda: {1}", "orden desconocida: {1}", "ordem desconhecida: {1}",
                                   "ordre desconeishuda: {1}"}},
    {TEXT_QUBREC_SERVER_SAYS, {"servidor de dades", "servidor de datos", "servidor de dados",
                               "servidor de donades"}},
    {TEXT_QUBREC_SERVER_SILENT,
     {"el servidor de dades no ha respost en {1} s", "el servidor de datos no ha respondido en {1} s",
      "o servidor de dados nom respondeu em {1} s", "eth servidor de donades non a responut en {1} s"}},
    {TEXT_QUBREC_READING_RECORDS, {"llegint els registres", "leyendo los registros", "lendo os registos",
                                   "legent es registres"}},
    {TEXT_SETTINGS_FILE_UNREADABLE,
     {"NO ES POT LLEGIR EL FITXER DE CONFIGURACI\xE0 ", "NO SE PUEDE LEER EL FICHERO DE CONFIGURACI\xE0N ",
      "NOM SE PODE LER O FICHEIRO DE CONFIGURA\x80OM ", "NON SE P\xE3T L\x90GER ETH FICH\xD4R DE CONFIGURACION "}},
    {TEXT_REPORT_USAGE,
     {"\xE9s: lstcobra-report --from DATA --to DATA --first-building CODI --last-building CODI\n"
      "                       [--print] [--wait SEGONS]\n"
      "\n"
      "Escriu la relaci\xA2 dels rebuts cobrats i tornats entre les dues dates de cobrament\n"
      "(totes dues incloses) per a les finques del primer codi a l'\xA3ltim, al fitxer\n"
      "d'impressi\xA2 del terminal (QUBTMP + qubprint.tmp), com ho fa el formulari de\n"
      "LSTCOBRA. Amb --print, despr\x82s s'executa el programa d'impressi\xA2 (QUBEXE +\n"
      "QUBPRINT) sobre aquest fitxer.\n"
      "\n"
      "  DATA   com al formulari: DDMMAA, DDMMAAAA o D/M/AAAA (tamb\x82 amb . o -)\n"
      "  CODI   un codi de finca de fins a 4 xifres\n"
      "\n"
      "Si un altre terminal t\x82 un fitxer de dades ocupat (una c\x85rrega), s'espera\n"
      "que quedi lliure i es diu una vegada a la sortida d'error quin fitxer i per qu\x8A.\n"
      "Amb --wait, s'espera com a molt SEGONS segons (0: gens) i despr\x82s s'acaba amb\n"
      "el codi 1.\n"
      "\n"
      "Codis de sortida: 0 fet, 1 no s'ha pogut fer servir un fitxer de dades o el\n"
      "fitxer d'impressi\xA2, 2 arguments incorrectes, 3 no s'ha pogut executar el\n"
      "programa d'impressi\xA2.\n",
      "Uso: lstcobra-report --from FECHA --to FECHA --first-building C\xE0" "DIGO --last-building C\xE0" "DIGO\n"
      "                       [--print] [--wait SEGUNDOS]\n"
      "\n"
      "Escribe la relaci\xA2n de los recibos cobrados y devueltos entre las dos fechas de\n"
      "cobro (ambas incluidas) para las fincas del primer c\xA2" "digo al \xA3ltimo, en el fichero\n"
      "de impresi\xA2n del terminal (QUBTMP + qubprint.tmp), como lo hace el formulario de\n"
      "LSTCOBRA. Con --print, despu\x82s se ejecuta el programa de impresi\xA2n (QUBEXE +\n"
      "QUBPRINT) sobre ese fichero.\n"
      "\n"
      "  FECHA   como en el formulario: DDMMAA, DDMMAAAA o D/M/AAAA (tambi\x82n con . o -)\n"
      "  C\xE0" "DIGO  un c\xA2" "digo de finca de hasta 4 cifras\n"
      "\n"
      "Si otro terminal tiene ocupado un fichero de datos (una carga), se espera a que\n"
      "quede libre y se dice una vez en la salida de error qu\x82 fichero y por qu\x82.\n"
      "Con --wait, se espera como mucho SEGUNDOS segundos (0: nada) y despu\x82s se acaba\n"
      "con el c\xA2" "digo 1.\n"
      "\n"
      "C\xA2" "digos de salida: 0 hecho, 1 no se ha podido usar un fichero de datos o el\n"
      "fichero de impresi\xA2n, 2 argumentos incorrectos, 3 no se ha podido ejecutar el\n"
      "programa de impresi\xA2n.\n",
      "Uso: lstcobra-report --from DATA --to DATA --first-building C\xE0" "DIGO --last-building C\xE0" "DIGO\n"
      "                       [--print] [--wait SEGUNDOS]\n"
      "\n"
      "Escreve a rela\x87om dos recibos cobrados e devolvidos entre as duas datas de\n"
      "cobran\x87" "a (ambas inclu\xA1" "das) para os pr\x82" "dios do primeiro c\xA2" "digo ao \xA3ltimo, no\n"
      "ficheiro de impressom do terminal (QUBTMP + qubprint.tmp), como o faz o\n"
      "formul\xA0rio de LSTCOBRA. Com --print, depois executa-se o programa de\n"
      "impressom (QUBEXE + QUBPRINT) sobre esse ficheiro.\n"
      "\n"
      "  DATA    como no formul\xA0rio: DDMMAA, DDMMAAAA ou D/M/AAAA (tamb\x82m com . ou -)\n"
      "  C\xE0" "DIGO  um c\xA2" "digo de pr\x82" "dio de at\x82 4 cifras\n"
      "\n"
      "Se outro terminal tem ocupado um ficheiro de dados (umha carga), espera-se a que\n"
      "fique livre e di-se umha vez na sa\xA1" "da de erro que ficheiro e porque.\n"
      "Com --wait, espera-se como muito SEGUNDOS segundos (0: nada) e depois remata-se\n"
      "com o c\xA2" "digo 1.\n"
      "\n"
      "C\xA2" "digos de sa\xA1" "da: 0 feito, 1 nom se pudo usar um ficheiro de dados ou o\n"
      "ficheiro de impressom, 2 argumentos incorretos, 3 nom se pudo executar o\n"
      "programa de impressom.\n",
      "\xE9s: lstcobra-report --from DATA --to DATA --first-building C\xE0" "DI --last-building C\xE0" "DI\n"
      "                       [--print] [--wait SEGONDES]\n"
      "\n"
      "Escriu era relacion des recibuts cobradi e tornadi entre es dues dates de cobrament\n"
      "(totes dues incluses) entath finques deth prumr c\xA2" "di ath darr\x8Ar, en fich\x8Ar\n"
      "d'impression deth terminau (QUBTMP + qubprint.tmp), coma o h\x82 eth formulari de\n"
      "LSTCOBRA. Damb --print, dempus s'execute eth programa d'impression (QUBEXE +\n"
      "QUBPRINT) sus aguest fich\x8Ar.\n"
      "\n"
      "  DATA   coma en formulari: DDMMAA, DDMMAAAA o D/M/AAAA (tanben damb . o -)\n"
      "  C\xE0" "DI    un c\xA2" "di de finca de enl\x85 4 chifres\n"
      "\n"
      "Se un aute terminau a ocupat un fich\x8Ar de donades (ua carga), s'esp\x8Are que\n"
      "demore liure e se ditz ua vetz ena sortida d'error quin fich\x8Ar e per qu\x82.\n"
      "Damb --wait, s'esp\x8Are coma fr\x85 SEGONDES segondes (0: arren) e dempus s'acabe\n"
      "damb eth c\xA2" "di 1.\n"
      "\n"
      "C\xA2" "dis de sortida: 0 fet, 1 non s'a pogut emplegar un fich\x8Ar de donades o eth\n"
      "fich\x8Ar d'impression, 2 arguments incorr\x8Ates, 3 non s'a pogut executar eth\n"
      "programa d'impression.\n"}},
    {TEXT_REPORT_TRY_HELP, {"Proveu 'lstcobra-report --help'.", "Pruebe 'lstcobra-report --help'.",
                            "Prove 'lstcobra-report --help'.", "Provatz 'lstcobra-report --help'."}},
    {TEXT_REPORT_NEEDS_DATE, {" necessita una data", " necesita una fecha", " precisa umha data",
                              " a besonh d'ua data"}},
    {TEXT_REPORT_NEEDS_CODE, {" necessita un codi de finca", " necesita un c\xA2" "digo de finca",
                              " precisa um c\xA2" "digo de pr\x82" "dio", " a besonh d'un c\xA2" "di de finca"}},
    {TEXT_REPORT_NEEDS_SECONDS, {" necessita un nombre de segons", " necesita un n\xA3mero de segundos",
                                 " precisa um n\xA3mero de segundos", " a besonh d'un nombre de segondes"}},
    {TEXT_REPORT_INVALID_SECONDS,
     {" no \x82s un nombre de segons (de 0 a 86400)", " no es un n\xA3mero de segundos (de 0 a 86400)",
      " nom \x82 um n\xA3mero de segundos (de 0 a 86400)", " non ei un nombre de segondes (de 0 a 86400)"}},
    {TEXT_REPORT_UNKNOWN_ARGUMENT, {"argument desconegut: ", "argumento desconocido: ",
                                    "argumento desconhecido: ", "argument desconeishut: "}},
    {TEXT_REPORT_BOTH_DATES, {"calen --from i --to", "se necesitan --from y --to", "som precisos --from e --to",
                              "cau --from e --to"}},
    {TEXT_REPORT_BOTH_BUILDINGS,
     {"calen --first-building i --last-building", "se necesitan --first-building y --last-building",
      "som precisos --first-building e --last-building", "cau --first-building e --last-building"}},
    {TEXT_REPORT_INVALID_DATE, {" no \x82s una data v\x85lida", " no es una fecha v\xA0lida",
                                " nom \x82 umha data v\xA0lida", " non ei ua data valida"}},
    {TEXT_REPORT_INVALID_CODE,
     {" no \x82s un codi de finca (fins a 4 xifres)", " no es un c\xA2" "digo de finca (hasta 4 cifras)",
      " nom \x82 um c\xA2" "digo de pr\x82" "dio (at\x82 4 cifras)", " non ei un c\xA2" "di de finca (enl\x85 4 chifres)"}},
    {TEXT_REPORT_DATES_INVERTED,
     {"la primera data \x82s posterior a l'\xA3ltima", "la primera fecha es posterior a la \xA3ltima",
      "a primeira data \x82 posterior \x85 derradeira", "era prumra data ei posteriora ara darr\x8Ara"}},
    {TEXT_REPORT_BUILDINGS_INVERTED,
     {"la primera finca \x82s posterior a l'\xA3ltima", "la primera finca es posterior a la \xA3ltima",
      "o primeiro pr\x82" "dio \x82 posterior ao derradeiro", "era prumra finca ei posteriora ara darr\x8Ara"}},
    {TEXT_REPORT_RECEIPTS, {" rebuts", " recibos", " recibos", " recibuts"}},
    {TEXT_REPORT_PAGES, {" p\x85gines", " p\xA0ginas", " p\xA0ginas", " pagines"}},
    {TEXT_REPORT_WRITTEN_TO, {" a ", " en ", " em ", " en "}},
    {TEXT_FILE_NOT_ACCESSIBLE,
     {"NO ES POT ACCEDIR AL FITXER ", "NO SE PUEDE ACCEDER AL FICHERO ", "NOM SE PODE ACEDER AO FICHEIRO ",
      "NON SE P\xE3T ACCEDIR ATH FICH\xD4R "}},
    {TEXT_FILE_LOCKED_WAIT,
     {"FITXER BLOQUEJAT. ESPEREU UN MOMENT.", "FICHERO BLOQUEADO. ESPERE UN MOMENTO.",
      "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO.", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT."}},
    {TEXT_LISTING_TURN_WAIT,
     {"ALTRES LLISTATS EN CURS. ESPEREU UN MOMENT.", "OTROS LISTADOS EN CURSO. ESPERE UN MOMENTO.",
      "OUTRAS LISTAGENS EM CURSO. ESPERE UM MOMENTO.", "AUTI LISTATS EN CORS. ESPERATZ UN MOMENT."}},
    {TEXT_LOCK_WAIT_ESCAPE,
     {"ESC DEIXA D'ESPERAR.", "ESC DEJA DE ESPERAR.", "ESC DEIXA DE ESPERAR.", "ESC DEISHE D'ESPERAR."}},
    {TEXT_PRINT_FILE_NOT_WRITTEN,
     {"NO ES POT ESCRIURE EL FITXER D'IMPRESSI\xE0 ", "NO SE PUEDE ESCRIBIR EL FICHERO DE IMPRESI\xE0N ",
      "NOM SE PODE ESCREVER O FICHEIRO DE IMPRESSOM ", "NON SE P\xE3T ESCRIUER ETH FICH\xD4R D'IMPRESSION "}},
    {TEXT_PRINT_PROGRAM_FAILED,
     {"NO ES POT EXECUTAR EL PROGRAMA D'IMPRESSI\xE0 ", "NO SE PUEDE EJECUTAR EL PROGRAMA DE IMPRESI\xE0N ",
      "NOM SE PODE EXECUTAR O PROGRAMA DE IMPRESSOM ", "NON SE P\xE3T EXECUTAR ETH PROGRAMA D'IMPRESSION "}},
    {TEXT_FORM_FILE_UNREADABLE,
     {"NO ES POT LLEGIR EL FORMULARI ", "NO SE PUEDE LEER EL FORMULARIO ", "NOM SE PODE LER O FORMUL\xB5RIO ",
      "NON SE P\xE3T L\x90GER ETH FORMULARI "}},
    {TEXT_FORM_FILE_FAULT,
     {"FORMULARI INCORRECTE ", "FORMULARIO INCORRECTO ", "FORMUL\xB5RIO INCORRETO ", "FORMULARI INCORR\xD4""CTE "}},
    {TEXT_FORM_LINE, {", L\xD6NIA ", ", L\xD6NEA ", ", LINHA ", ", LINHA "}},
    {TEXT_FORM_ENDS_EARLY,
     {"EL FITXER S'ACABA ABANS D'HORA", "EL FICHERO TERMINA ANTES DE TIEMPO", "O FICHEIRO ACABA ANTES DO TEMPO",
      "ETH FICH\xD4R S'ACABE ABANS D'ORA"}},
    {TEXT_FORM_NUMBER_EXPECTED,
     {"S'ESPERAVA UN NOMBRE", "SE ESPERABA UN N\xE9MERO", "ESPERAVA-SE UM N\xE9MERO", "S'ESPERAVE UN NOMBRE"}},
    {TEXT_FORM_NO_SCREENS,
     {"EL FORMULARI NO T\x90 CAP PANTALLA", "EL FORMULARIO NO TIENE NINGUNA PANTALLA",
      "O FORMUL\xB5RIO NOM TEM NENGUM ECR\xC7", "ETH FORMULARI NON A CAP DE PANTALHA"}},
    {TEXT_FORM_TOO_MANY_SCREENS,
     {"MASSA PANTALLES", "DEMASIADAS PANTALLAS", "DEMASIADOS ECR\xC7S", "TROP DE PANTALHES"}},
    {TEXT_FORM_BAD_FIELD_MAXIMUM,
     {"EL M\xB5XIM DE CAMPS NO \x90S V\xB5LID", "EL M\xB5XIMO DE CAMPOS NO ES V\xB5LIDO",
      "O M\xB5XIMO DE CAMPOS NOM \x90 V\xB5LIDO", "ETH M\xB5XIM DE CAMPS NON \x90S V\xB5LID"}},
    {TEXT_FORM_BAD_FIELD_COUNT,
     {"EL NOMBRE DE CAMPS DE LA PANTALLA NO \x90S V\xB5LID", "EL N\xE9MERO DE CAMPOS DE LA PANTALLA NO ES V\xB5LIDO",
      "O N\xE9MERO DE CAMPOS DO ECR\xC7 NOM \x90 V\xB5LIDO", "ETH NOMBRE DE CAMPS DERA PANTALHA NON \x90S V\xB5LID"}},
    {TEXT_FORM_FIRST_SCREEN_FIELDS,
     {"LA PANTALLA 1 HA DE TENIR QUATRE CAMPS", "LA PANTALLA 1 DEBE TENER CUATRO CAMPOS",
      "O ECR\xC7 1 DEVE TER QUATRO CAMPOS", "ERA PANTALHA 1 A DE AV\x90R QUATE CAMPS"}},
    {TEXT_FORM_NO_CONFIRMATION,
     {"FALTA LA PANTALLA 2 DE CONFIRMACI\xE0", "FALTA LA PANTALLA 2 DE CONFIRMACI\xE0N",
      "FALTA O ECR\xC7 2 DE CONFIRMA\x80OM", "MANCA ERA PANTALHA 2 DE CONFIRMACION"}},
    {TEXT_FORM_BAD_NEXT_SCREEN,
     {"LA PANTALLA SEG\x9a""ENT NO EXISTEIX", "LA PANTALLA SIGUIENTE NO EXISTE", "O ECR\xC7 SEGUINTE NOM EXISTE",
      "ERA PANTALHA SEGUENTA NON EXIST\xD6S"}},
    {TEXT_FORM_BAD_BROWSE_LIST,
     {"LA LLISTA DE CONSULTA NO EXISTEIX", "LA LISTA DE CONSULTA NO EXISTE", "A LISTA DE CONSULTA NOM EXISTE",
      "ERA LISTA DE CONSULTA NON EXIST\xD6S"}},
    {TEXT_FORM_BAD_WINDOW,
     {"LA FINESTRA NO CAP A LA PANTALLA", "LA VENTANA NO CABE EN LA PANTALLA", "A JANELA NOM CABE NO ECR\xC7",
      "ERA FINESTRA NON CAP ENA PANTALHA"}},
    {TEXT_FORM_BAD_FIELD_PLACE,
     {"POSICI\xE0 O AMPLADA DEL CAMP INCORRECTA", "POSICI\xE0N O ANCHURA DEL CAMPO INCORRECTA",
      "POSI\x80OM OU LARGURA DO CAMPO INCORRETA", "POSICION O AMPLADA DETH CAMP INCORR\xD4""CTA"}},
    {TEXT_FORM_TOO_MANY_BROWSES,
     {"MASSA LLISTES DE CONSULTA", "DEMASIADAS LISTAS DE CONSULTA", "DEMASIADAS LISTAS DE CONSULTA",
      "TROP DE LISTES DE CONSULTA"}},
    {TEXT_FORM_FIELD_OUTSIDE,
     {"EL CAMP NO CAP A LA PANTALLA", "EL CAMPO NO CABE EN LA PANTALLA", "O CAMPO NOM CABE NO ECR\xC7",
      "ETH CAMP NON CAP ENA PANTALHA"}},
    {TEXT_FORM_BAD_BROWSE_FILE,
     {"EL FITXER DE DADES DE LA LLISTA NO EXISTEIX", "EL FICHERO DE DATOS DE LA LISTA NO EXISTE",
      "O FICHEIRO DE DADOS DA LISTA NOM EXISTE", "ETH FICH\xD4R DE DONADES DERA LISTA NON EXIST\xD6S"}},
    {TEXT_FORM_BAD_BROWSE_KEY,
     {"EL FITXER DE DADES DE LA LLISTA NO T\x90 AQUESTA CLAU", "EL FICHERO DE DATOS DE LA LISTA NO TIENE ESA CLAVE",
      "O FICHEIRO DE DADOS DA LISTA NOM TEM ESSA CHAVE", "ETH FICH\xD4R DE DONADES DERA LISTA NON A AGUESTA CLAU"}},
    {TEXT_SCREEN_TOO_SMALL,
     {"LA FINESTRA HA DE TENIR COM A M\xD6NIM 80 COLUMNES I 25 L\xD6NIES",
      "LA VENTANA DEBE TENER COMO M\xD6NIMO 80 COLUMNAS Y 25 L\xD6NEAS",
      "A JANELA DEVE TER POLO MENOS 80 COLUNAS E 25 LINHAS",
      "ERA FINESTRA A DE AV\x90R AU MENS 80 COLONES E 25 LINHES"}},
    // Browse lists.
    {TEXT_BROWSE_CACHE_NOT_WRITTEN,
     {"NO ES POT ESCRIURE EL FITXER TEMPORAL DE LA LLISTA ", "NO SE PUEDE ESCRIBIR EL FICHERO TEMPORAL DE LA LISTA ",
      "NOM SE PODE ESCREVER O FICHEIRO TEMPOR\xB5RIO DA LISTA ", "NON SE P\xE3T ESCRIUER ETH FICH\xD4R TEMPORAU DERA LISTA "}},
    {TEXT_WINDOW_NOT_SAVED,
     {"NO ES POT OBRIR LA FINESTRA: NO ES POT ESCRIURE A LA CARPETA {1} ({2}: {3})",
      "NO SE PUEDE ABRIR LA VENTANA: NO SE PUEDE ESCRIBIR EN LA CARPETA {1} ({2}: {3})",
      "NOM SE PODE ABRIR A JANELA: NOM SE PODE ESCREVER NA PASTA {1} ({2}: {3})",
      "NON SE P\xE3T DAURIR ERA FINESTRA: NON SE P\xE3T ESCRIUER ENA CARPETA {1} ({2}: {3})"}},
    {TEXT_CALENDAR_WEEKDAYS,
     {"DL DT DC DJ DV DS DG", " L  M  X  J  V  S  D", " L  M  X  J  V  S  D", "DL DT DC DJ DD DS DG"}},
};
// Ties the number of rows to the number of ids, so adding an id without a row, or a row without an
// id, stops the build instead of leaving a slot of moduleText's array empty.
static_assert(sizeof(TEXTS) / sizeof(TEXTS[0]) == MODULE_TEXT_COUNT, "one row for each text");

}  // namespace

// Returns a reference to the text of `id` in `language`, valid for the rest of the program because
// it points into a function-local static array. A language outside 0..3 falls back to column 0.
// The id itself is not range-checked, so callers must pass a real ModuleTextId.
const std::string& moduleText(ModuleTextId id, int language) {
    // Function-local static: built on the first call and kept until the program ends, which is
    // what lets every function in this file return a const reference instead of a copy.
    static std::string table[MODULE_TEXT_COUNT][4];
    // Marks that the copy from TEXTS into the array has been done, so only the first call pays for
    // it.
    static bool filled = false;
    // Filling happens lazily here rather than at static initialization, so the array is complete
    // before the first lookup no matter when that lookup comes.
    if (!filled) {
        // Each row lands in the slot named by its own id; a std::string built from a C string
        // takes the bytes up to the first zero byte, which is where each literal ends.
        for (const TextRow& row : TEXTS)
            for (int l = 0; l < 4; ++l) table[row.id][l] = row.texts[l];
        // Set only after every row has been copied, so no later call skips the loop while the
        // array is still incomplete.
        filled = true;
    }
    // Clamps rather than rejects: for example -1 or 4 both become 0, so an unknown language reads
    // the first column instead of indexing past the four columns.
    if (language < 0 || language > 3) language = 0;
    // The returned reference stays valid for as long as the program runs, because the array is
    // never resized or refilled.
    return table[id][language];
}

const std::string& moduleText(ModuleTextId id) {
    // The session value is cast to int so it goes through the same range check as an explicit
    // language.
    return moduleText(id, static_cast<int>(sessionLanguage()));
}

// Makes a copy of `text` in which each three-character placeholder "{d}", d from 1 to 9, is
// replaced by values[d - 1]. Example: "registre {1} de {2}" with {"5", "12"} gives "registre 5 de
// 12"; with only {"5"} it gives "registre 5 de {2}". Anything not of exactly that shape, such as
// "{0}", "{10}" or "{x}", is copied unchanged. Inserted values are not scanned again, so a value
// that itself holds "{1}" comes out literally.
std::string fillText(const std::string& text, const std::vector<std::string>& values) {
    std::string out;
    // Only a first guess: the result is longer when values are longer than their placeholders and
    // shorter when they are shorter.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The condition i + 2 < text.size() makes sure the closing brace's index exists before it
        // is read, so a "{1" at the very end of the text is copied as plain characters.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            text[i + 2] == '}') {
            // Turns the digit into a zero-based index: '1' gives 0 and '9' gives 8.
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            // A placeholder with no matching value falls through, copying only the '{' here; the
            // digit and the '}' are then copied on the next passes of the loop, so "{3}" with two
            // values stays "{3}".
            if (n < values.size()) {
                out += values[n];
                // Together with the loop's ++i this moves past all three characters of the
                // placeholder, so scanning resumes right after the '}'.
                i += 2;
                continue;
            }
        }
        // Every other byte, including a lone '{' or '}', is copied one by one.
        out += text[i];
    }
    return out;
}

// Turns a record-manager status into the cause text shown after a failure, in the session
// language. Each listed status has its own text; any other value, including statuses not listed
// here, gets the general record-manager text. Access denied maps to the read-only text, which
// explains a file opened only for reading, rather than to the plain no-permission text that
// fileStatusCause uses.
const std::string& recordManagerCause(int status) {
    // Assigned on every branch of the switch, default included, so it is always set before the
    // lookup below.
    ModuleTextId id;
    switch (status) {
        case RM_STATUS_IO_ERROR: id = TEXT_CAUSE_IO_ERROR; break;
        case RM_STATUS_NOT_OPEN: id = TEXT_CAUSE_NOT_OPEN; break;
        case RM_STATUS_DUPLICATE_KEY: id = TEXT_CAUSE_DUPLICATE_KEY; break;
        case RM_STATUS_INVALID_KEY_NUMBER: id = TEXT_CAUSE_NO_SUCH_KEY; break;
        case RM_STATUS_INVALID_FILE_NAME: id = TEXT_CAUSE_INVALID_FILE_NAME; break;
        case RM_STATUS_FILE_NOT_FOUND: id = TEXT_CAUSE_NOT_FOUND; break;
        case RM_STATUS_DATA_BUFFER_TOO_SHORT: id = TEXT_CAUSE_SHORT_RECORD; break;
        case RM_STATUS_INVALID_KEY_COUNT: id = TEXT_CAUSE_INVALID_KEY_COUNT; break;
        case RM_STATUS_INVALID_KEY_POSITION: id = TEXT_CAUSE_KEY_OUTSIDE_RECORD; break;
        case RM_STATUS_INVALID_RECORD_LENGTH: id = TEXT_CAUSE_INVALID_RECORD_LENGTH; break;
        case RM_STATUS_INVALID_KEY_LENGTH: id = TEXT_CAUSE_KEY_TOO_LONG; break;
        case RM_STATUS_NOT_A_RECORD_FILE: id = TEXT_CAUSE_NOT_A_RECORD_FILE; break;
        case RM_STATUS_INVALID_POSITION: id = TEXT_CAUSE_NO_RECORD_THERE; break;
        case RM_STATUS_INVALID_COLLATING_SEQUENCE: id = TEXT_CAUSE_INVALID_COLLATING; break;
        case RM_STATUS_FILE_EXISTS: id = TEXT_CAUSE_FILE_EXISTS; break;
        case RM_STATUS_ACCESS_DENIED: id = TEXT_CAUSE_READ_ONLY; break;
        // A locked record and a locked file get different texts: the first names the record, the
        // second is the same held-by-another-process text that fileStatusCause gives for a sharing
        // violation.
        case RM_STATUS_RECORD_LOCKED: id = TEXT_CAUSE_RECORD_HELD; break;
        case RM_STATUS_FILE_LOCKED: id = TEXT_CAUSE_HELD; break;
        // Catch-all for every status without its own text.
        default: id = TEXT_CAUSE_RECORD_MANAGER; break;
    }
    // Returns a reference into moduleText's static array, so the caller may keep it without
    // copying.
    return moduleText(id);
}

// Turns a platform file status into a cause text in the session language. Unlike
// recordManagerCause, its catch-all is the read-or-write error text, so any unlisted status is
// described as an input or output failure.
const std::string& fileStatusCause(int status) {
    switch (status) {
        case platform::FILE_NOT_FOUND: return moduleText(TEXT_CAUSE_NOT_FOUND);
        // Plain no-permission text, as opposed to the read-only text that recordManagerCause gives
        // for its own access-denied status.
        case platform::FILE_ACCESS_DENIED: return moduleText(TEXT_CAUSE_NO_PERMISSION);
        // Shares the held-by-another-process text with recordManagerCause's locked-file status, so
        // both paths describe a busy file with the same words.
        case platform::FILE_SHARING_VIOLATION: return moduleText(TEXT_CAUSE_HELD);
        // Falls through: a directory and any other non-regular file share one text, which names
        // the kinds of non-regular file.
        case platform::FILE_IS_DIRECTORY:
        case platform::FILE_NOT_REGULAR: return moduleText(TEXT_CAUSE_NOT_REGULAR);
        case platform::FILE_DISK_FULL: return moduleText(TEXT_CAUSE_DISK_FULL);
        // Every status not listed above, including unknown values, ends up here.
        default: return moduleText(TEXT_CAUSE_IO_ERROR);
    }
}
