// The Spanish catalogue: the same shape as English, the texts that must read
// exactly so, the house style of the Spanish wording, and the application
// running in Spanish.
#include "catalogue_checks.h"

#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/localizations_object.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace veltrin::test::catalogue_es {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

// One expected row for a message function, compared field by field with the catalogue entry in
// MessageFunctionsReadExactly. The two nullable forms leave three kinds of row: both null is a
// plain template, only `one` null is a plural whose singular falls to `other`, and both set is a
// plural with its own singular.
struct FunctionText {
    // Looked up as Latin-1, so a key must stay plain ASCII. The key is also the only thing a
    // failure message shows about the row.
    const char *key;
    // For most plurals the slot is the whole template, but words may stand around it: "Tu
    // suscripción caduca en {plural}" with the form "{0} días" reads "Tu suscripción caduca en 3
    // días" for 3.
    const char *text;  // the template; "{plural}" stands for the chosen form
    // Leaving this null demands that the entry has no singular. With "hace {0} d" as its only
    // form, daysAgoShort reads "hace 1 d" for 1, taken from `other`.
    const char *one;   // nullptr: no form for one
    // This field also decides the kind of entry: a row with a form here must have a plural
    // argument in the catalogue, and a row without one must not.
    const char *other; // nullptr: not a plural
};

// Fixed texts that must read exactly so.
constexpr KeyText kExactTexts[] = {
    {"ageSecretKeyRequiredTip",
     "Este perfil está cifrado con age y necesita una clave secreta de age para descifrarse"},
    {"batchListInputTip", "Un elemento por línea, o separados por comas"},
    {"batchMapInputTip", "Una entrada por línea: clave, un espacio y el valor"},
    {"bypassPrivateRouteDesc",
     "Con Omitir direcciones privadas activado, las direcciones de LAN, loopback y multidifusión no pasan por TUN."},
    {"congestionControllerDesc", "El control de congestión TCP solo funciona con la pila mips."},
    {"connectivity", "Conectividad: "},
    {"coreBlockedBySmartAppControlTip",
     "Smart App Control de Windows bloqueó VeltrinCore.exe porque no está firmado. Abre Seguridad de Windows → Control "
     "de aplicaciones y navegador → Configuración de Smart App Control, elige Desactivado y vuelve a iniciar Orbelith. "
     "Smart App Control no se puede volver a activar sin reinstalar Windows."},
    {"custom", "Personalizado"},
    {"customProfile", "Personalizado"},
    {"definitionNotMap", "La configuración debe ser un mapa YAML con un nombre y un tipo"},
    {"desc", "Un cliente proxy multiplataforma basado en Mihomo, sencillo de usar, de código abierto y sin anuncios."},
    {"detectionTip", "Usa una API de terceros: ipinfo.io"},
    {"disclaimerDesc", "Orbelith es un cliente gratuito y de código abierto basado en el núcleo Mihomo. Aquí tienes en "
                       "breve qué hace y qué no hace. Al pulsar «Acepto» aceptas estas condiciones."},
    {"disclaimerLicenseContent",
     "La aplicación se publica con la licencia GPL-3.0. El núcleo Mihomo y los demás componentes que usa tienen sus "
     "propias licencias. Los desarrolladores no responden por compilaciones modificadas ni por las que distribuyan "
     "terceros."},
    {"disclaimerResponsibilityContent",
     "Tú decides si usar la aplicación es legal en tu país y eres responsable de lo que hagas con ella.\n\nLa "
     "aplicación se ofrece «tal cual», sin garantía alguna. Los desarrolladores no responden por daños derivados de su "
     "uso o de la imposibilidad de usarla, ni por suscripciones, configuraciones y enlaces de terceros."},
    {"disclaimerSoftwareContent",
     "La aplicación solo gestiona configuraciones y enruta el tráfico según reglas en tu dispositivo.\n\nNo vendemos "
     "nada ni ofrecemos servidores proxy, nodos, suscripciones ni acceso a la red. Todos los servidores y "
     "suscripciones provienen de proveedores externos; su legalidad, seguridad y calidad son asunto entre tú y ese "
     "proveedor. La aplicación no está vinculada a esos proveedores ni responde por ellos."},
    {"dnsHijackDesc", "Sin esta entrada, TUN secuestra todas las consultas DNS al puerto 53 (any:53)."},
    {"docked", "Fija"},
    {"download", "Descarga"},
    {"en", "Inglés"},
    {"es", "Español"},
    {"exclude", "Ocultar de aplicaciones recientes"},
    {"excludeInterfaceDesc", "El tráfico que llega por las interfaces excluidas, como docker0, no pasa por TUN."},
    {"exit", "Salir"},
    {"fakeipFilterModeDesc", "En el modo de filtro Fake-IP, la lista negra excluye las coincidencias, la lista blanca "
                             "aplica Fake-IP solo a las coincidencias y rule coincide según las reglas."},
    {"fakeipRange6", "Rango Fake-IP (IPv6)"},
    {"fr", "Francés"},
    {"goDownload", "Descargar"},
    {"groupCountUnit", "grupos"},
    {"helperCorruptTip", "El servicio auxiliar (Helper) no está disponible; no se puede activar el modo TUN. Reinstala "
                         "Orbelith para restaurarlo."},
    {"hours", "horas"},
    {"iconSetsEmptyTip",
     "Aún no hay conjuntos de iconos. Añádelos en Recursos de perfil personalizado → Conjuntos de iconos"},
    {"initFailedTip",
     "Orbelith encontró un error al iniciarse y no puede continuar. Copia los detalles para informar del problema. Si "
     "sigue ocurriendo, borrar los datos suele permitir que la app vuelva a iniciarse."},
    {"interfaceNameModeClear", "Ninguna"},
    {"interfaceNameModeCustom", "Personalizada"},
    {"invalidCidrContent", "Introduce un rango de IP en formato CIDR, como 192.168.0.0/16"},
    {"invalidDscpContent", "Una marca DSCP no puede superar 63"},
    {"invalidListenContent", "Introduce una dirección y un puerto, como 0.0.0.0:1053"},
    {"invalidNetworkContent", "Solo se admite tcp o udp"},
    {"invalidPortRangeContent", "Introduce un puerto o un rango como 443 u 8000-9000"},
    {"invalidRangeContent", "Introduce números o rangos como 80 u 8000-9000, separados por /"},
    {"ipQualityGood", "Buena"},
    {"ipQualityRisky", "Arriesgada"},
    {"ipv6Timeout", "Tiempo de espera IPv6 (ms)"},
    {"ja", "Japonés"},
    {"ko", "Coreano"},
    {"localNetworkDeniedTip", "Permiso de red local denegado: con la pila gvisor, la LAN no es accesible."},
    {"locationPermissionDesc",
     "El sistema requiere el permiso de ubicación para leer el nombre de la red Wi-Fi. En Android elige “Permitir todo "
     "el tiempo”; de lo contrario, no se podrá leer el nombre de la red Wi-Fi mientras la app esté en segundo plano."},
    {"loopback", "Exención de loopback de UWP"},
    {"menuBarModeDesc", "La app vive en la barra de menús: la ventana se abre como un panel desde su icono y no hay "
                        "icono en el Dock. El botón de zoom también la fija."},
    {"minutes", "minutos"},
    {"networkRateLimitedError", "Demasiadas solicitudes (HTTP 429). Espera un momento e inténtalo de nuevo"},
    {"none", "Ninguno"},
    {"ntpInterval", "Intervalo de sincronización (minutos)"},
    {"outboundExit", "Salida"},
    {"overrideDestinationDesc",
     "Sobrescribir destino se conecta al dominio detectado en lugar de a la dirección original."},
    {"preChannelTip", "Esta versión preliminar es una aplicación aparte y no ve los perfiles de Orbelith. Para "
                      "traerlos, crea una copia de seguridad en Orbelith, en Copia de seguridad y restauración, y "
                      "restáurala aquí, o vuelve a añadir tus suscripciones por enlace."},
    {"profileExpired", "Vencida"},
    {"proxyChainExit", "Salida"},
    {"qrcodeTooLongTip", "Este enlace es demasiado largo para un código QR. Usa Copiar enlace."},
    {"resourceUpdateIntervalTip", "El intervalo de actualización automática debe ser mayor que 0"},
    {"respectRulesDesc",
     "Respetar reglas enruta las conexiones DNS según las reglas y requiere un Proxy Server Nameserver."},
    {"ru", "Ruso"},
    {"ruleActionAndDesc", "Regla lógica AND"},
    {"ruleActionDomainWildcardDesc", "Coincidencia con comodines; solo se admiten * y ?"},
    {"ruleActionDscpDesc", "Coincide con la marca DSCP (solo entrada UDP de tproxy)"},
    {"ruleActionGeositeDesc", "Coincide con los dominios de Geosite"},
    {"ruleActionInUserDesc", "Coincide con el nombre de usuario de entrada; separa varios usuarios con /"},
    {"ruleActionIpCidr6Desc", "Coincide con un rango de direcciones IP; IP-CIDR6 es solo un alias"},
    {"ruleActionNotDesc", "Regla lógica NOT"},
    {"ruleActionOrDesc", "Regla lógica OR"},
    {"ruleActionProcessNameWildcardDesc", "Coincide con comodines en el nombre del proceso; solo se admiten * y ?"},
    {"ruleActionProcessPathWildcardDesc", "Coincide con comodines en la ruta del proceso; solo se admiten * y ?"},
    {"ruleActionRematchNameDesc", "Coincide con el nombre de rematch; separa varios nombres con /"},
    {"ruleActionRuleSetDesc", "Hace referencia a un conjunto de reglas; requiere rule-providers"},
    {"ruleListInvalid",
     "Las reglas deben ser una lista YAML con una regla por elemento, por ejemplo - DOMAIN,example.com,DIRECT"},
    {"rulePresetSystemServicesDirect", "Apple y Microsoft directos"},
    {"ruleSetInvalidTip", "No se puede leer este archivo mrs"},
    {"ruleTextInvalid", "La regla debe empezar con un tipo admitido, por ejemplo DOMAIN,example.com,DIRECT"},
    {"seconds", "segundos"},
    {"sendFromPhonePageTitle", "Enviar un enlace a Orbelith"},
    {"sendFromPhonePermissionDenied",
     "Para recibir un enlace desde el teléfono, Orbelith necesita el permiso Dispositivos cercanos, que le da acceso a "
     "la red local. Actívalo en los ajustes de la aplicación."},
    {"sendFromPhoneTip", "Escanea el código con la cámara del teléfono y pega el enlace en la página que se abre. "
                         "Ambos dispositivos deben estar en la misma red. Si la página no se abre en Android 17 o "
                         "posterior, concede al navegador del teléfono el permiso Dispositivos cercanos."},
    {"settingEntries", "ajustes"},
    {"shareQrcodeTip", "Escanea con Orbelith en otro dispositivo para importar este perfil."},
    {"snifferStatusDesc",
     "El sniffer lee el dominio del tráfico TLS, HTTP y QUIC para que las reglas puedan aplicarse."},
    {"stableImportTip", "Orbelith Pre aún no pudo tomar los perfiles y ajustes de Orbelith. Si Orbelith está abierto, "
                        "ciérralo y vuelve a intentarlo."},
    {"stableImportTitle", "Traer tus perfiles de Orbelith"},
    {"sudoPasswordTitle", "Introduce tu contraseña para sudo"},
    {"udpTimeoutDesc",
     "El tiempo de espera UDP se indica en segundos y solo funciona con las pilas gvisor, system y mixed."},
    {"updateErrorPermission", "Permite instalar apps de este origen y vuelve a tocar Instalar."},
    {"updateErrorUntrustedHost", "La descarga se redirigió a una dirección que no es GitHub."},
    {"updateOpenedImage",
     "Esta copia no se puede reemplazar en su sitio. Arrastra la app desde la imagen de disco abierta a Aplicaciones."},
    {"updateUnsupported", "Esta copia no puede actualizarse sola. Descarga la nueva versión en GitHub."},
    {"updateViewOnGitHub", "Ver en GitHub"},
    {"vpnBlockedByAnotherAppTip", "Otra app de VPN tiene activada la «VPN siempre activa». Desactívala para esa app en "
                                  "los ajustes de VPN y vuelve a iniciar."},
    {"vpnEnableDesc", "La VPN enruta automáticamente todo el tráfico del sistema a través de VpnService."},
    {"zhCN", "Chino simplificado"},
};

// Every message function: its template and, for a plural, its forms.
constexpr FunctionText kFunctions[] = {
    {"accessControlSelectedCount", "{plural}", "{0} seleccionada", "{0} seleccionadas"},
    {"addedToLocalProxies", "{0} añadido a proxies locales", nullptr, nullptr},
    {"alreadyInLocalProxies", "{0} ya está en proxies locales", nullptr, nullptr},
    {"batchPreviewTip", "{0} por añadir, {1} omitidos por ya existir", nullptr, nullptr},
    {"clearDataFailed", "No se pudieron borrar los datos: {0}", nullptr, nullptr},
    {"coreBlockedByPolicyTip",
     "Windows se negó a ejecutar VeltrinCore.exe (error {0}). Una directiva de control de aplicaciones, como Smart App "
     "Control o AppLocker, bloquea los programas sin firmar; permite Orbelith en esa directiva o desactívala e "
     "inténtalo de nuevo.",
     nullptr, nullptr},
    {"crashDetectedTip",
     "La app no pudo terminar de iniciarse dos veces seguidas. Para romper el ciclo, se ha deseleccionado el perfil "
     "{0} y se ha omitido la configuración automática. Puedes volver a seleccionarlo en cualquier momento.",
     nullptr, nullptr},
    {"customImportDroppedSubRules", "{plural}",
     "Se descartó 1 regla SUB-RULE, porque los perfiles personalizados no admiten subreglas",
     "Se descartaron {1} reglas SUB-RULE, porque los perfiles personalizados no admiten subreglas"},
    {"customIssueCoreRejected", "El núcleo no puede interpretar este proxy: {0}", nullptr, nullptr},
    {"customIssueDialerLoop",
     "{0} marca a través de {1}, que lleva de vuelta a {0}, por lo que la marcación entra en bucle", nullptr, nullptr},
    {"customIssueDuplicateName", "El nombre {0} ya lo usa otro proxy o grupo de proxies", nullptr, nullptr},
    {"customIssueGroupLoop", "Los grupos de proxies se referencian entre sí en bucle: {0}", nullptr, nullptr},
    {"customIssueInvalidEmptyFallback",
     "El respaldo si está vacío debe ser un proxy, pero {0} no existe o es un grupo de proxies", nullptr, nullptr},
    {"customIssueInvalidFilter", "{0} no es una expresión regular válida: {1}", nullptr, nullptr},
    {"customIssueMissingDialer", "El proxy de marcación {0} no existe", nullptr, nullptr},
    {"customIssueMissingProviders", "Estos proveedores de proxies no existen: {0}", nullptr, nullptr},
    {"customIssueMissingProxies", "Estos proxies o políticas no existen: {0}", nullptr, nullptr},
    {"customIssueReservedName", "{0} es un nombre de política integrada y no se puede usar aquí", nullptr, nullptr},
    {"customIssuesSummary", "{0} elementos tienen problemas, y aplicar este perfil puede fallar", nullptr, nullptr},
    {"daysAgo", "{plural}", "hace 1 día", "hace {0} días"},
    {"daysAgoShort", "{plural}", nullptr, "hace {0} d"},
    {"deleteMultipTip", "¿Seguro que quieres eliminar los elementos seleccionados ({0})?", nullptr, nullptr},
    {"deleteTip", "¿Seguro que quieres eliminar este elemento ({0})?", nullptr, nullptr},
    {"details", "Detalles de {0}", nullptr, nullptr},
    {"dialerProxyLoopStopped",
     "La marcación a través de {0} lleva de vuelta al proxy que lo usa, por lo que se detuvo la conexión", nullptr,
     nullptr},
    {"emptyTip", "{0} no puede estar vacío", nullptr, nullptr},
    {"existsTip", "{0} ya existe", nullptr, nullptr},
    {"externalControllerDesc", "El controlador externo permite controlar el núcleo en {0}.", nullptr, nullptr},
    {"failedCount", "{0} elementos fallaron", nullptr, nullptr},
    {"failedItem", "{0}: {1}", nullptr, nullptr},
    {"geoSkipped", "{0} ya está actualizado", nullptr, nullptr},
    {"geoUpdated", "{0} actualizado", nullptr, nullptr},
    {"groupCount", "{plural}", "1 grupo", "{0} grupos"},
    {"groupTimeoutCount", "{0} sin respuesta", nullptr, nullptr},
    {"hotkeyConflictWith", "Ya lo usa “{0}”. Al guardar, pasará a este.", nullptr, nullptr},
    {"hotkeyNeedsModifier", "Incluye al menos una de estas teclas: {0}", nullptr, nullptr},
    {"hoursAgo", "{plural}", "hace 1 hora", "hace {0} horas"},
    {"hoursAgoShort", "{plural}", nullptr, "hace {0} h"},
    {"invalidPolicy", "{0} no es una política válida", nullptr, nullptr},
    {"invalidProxy", "{0} no es un proxy válido", nullptr, nullptr},
    {"invalidProxyProvider", "{0} no es un proveedor de proxies válido", nullptr, nullptr},
    {"invalidRuleSet", "{0} no es un conjunto de reglas válido", nullptr, nullptr},
    {"invalidSubRule", "{0} no es una SUB_RULE válida", nullptr, nullptr},
    {"itemsCount", "{plural}", "1 elemento", "{0} elementos"},
    {"lineIssueTip", "Línea {0}: {1}", nullptr, nullptr},
    {"locationPermissionGuide",
     "1. Abre Ajustes del sistema > Privacidad y seguridad\n2. Elige Servicios de localización\n3. Busca {0} en la "
     "lista y márcalo\n\nCuando termines, vuelve a la app para continuar. Gracias por tu colaboración.",
     nullptr, nullptr},
    {"maxLengthTip", "{0} debe tener como máximo {1} caracteres", nullptr, nullptr},
    {"memoryReleasedSize", "Liberado: {0}", nullptr, nullptr},
    {"minutesAgo", "{plural}", "hace 1 minuto", "hace {0} minutos"},
    {"minutesAgoShort", "{plural}", nullptr, "hace {0} min"},
    {"monthsAgo", "{plural}", "hace 1 mes", "hace {0} meses"},
    {"monthsAgoShort", "{plural}", nullptr, "hace {0} m"},
    {"networkAccessDeniedError",
     "El servidor denegó el acceso (HTTP {0}). Puede que el enlace haya caducado o que las credenciales sean "
     "incorrectas",
     nullptr, nullptr},
    {"networkBadResponseError", "El servidor rechazó la solicitud (HTTP {0})", nullptr, nullptr},
    {"networkNotFoundError", "No se encontró nada en esta dirección (HTTP {0}). Comprueba que la URL sea correcta",
     nullptr, nullptr},
    {"networkRequestFailed", "Falló la solicitud de red: {0}", nullptr, nullptr},
    {"networkServerError", "El servidor tuvo un problema (HTTP {0}). Inténtalo de nuevo más tarde", nullptr, nullptr},
    {"nullTip", "Aún no hay ningún elemento ({0})", nullptr, nullptr},
    {"numberRangeTip", "{0} debe estar entre {1} y {2}", nullptr, nullptr},
    {"numberTip", "{0} debe ser un número", nullptr, nullptr},
    {"portTip", "{0} debe estar entre 1024 y 49151", nullptr, nullptr},
    {"portValue", "Puerto {0}", nullptr, nullptr},
    {"profileAddedTip", "Perfil {0} añadido", nullptr, nullptr},
    {"profileDaysFigure", "{plural}", "1 día", "{0} días"},
    {"profileHoursFigure", "{plural}", "1 hora", "{0} horas"},
    {"profileLeftOfTotal", "restantes de {0}", nullptr, nullptr},
    {"profileMinutesFigure", "{plural}", "1 minuto", "{0} minutos"},
    {"profileUntil", "hasta el {0}", nullptr, nullptr},
    {"providerInUse",
     "{0} sigue en uso en {1}, que dejarán de funcionar correctamente si se elimina. ¿Seguro que quieres eliminarlo?",
     nullptr, nullptr},
    {"proxiesCount", "{plural}", "1 proxy", "{1} proxies"},
    {"proxiesProfileLabel", "{0} y otros ({1} proxies)", nullptr, nullptr},
    {"proxiesRemovedTip",
     "Se eliminarán estos proxies: {0}. Una línea cuyo nombre cambió cuenta como un proxy nuevo, y los perfiles "
     "personalizados que mencionen los eliminados los marcarán como ausentes. ¿Aplicar de todos modos?",
     nullptr, nullptr},
    {"proxiesReplacedTip",
     "Se eliminarán estos proxies: {0}. Se añadirán estos: {1}. Una línea cuyo nombre cambió cuenta como un proxy "
     "nuevo, y los perfiles personalizados que mencionen los eliminados los marcarán como ausentes. ¿Aplicar de todos "
     "modos?",
     nullptr, nullptr},
    {"proxyChainIsMatchTarget", "{0} es el destino MATCH. Elige otro destino antes de desactivarla o eliminarla",
     nullptr, nullptr},
    {"proxyChainIsRuleTarget",
     "{0} es el destino de reglas añadidas. Cámbiales el destino antes de desactivarla o eliminarla", nullptr, nullptr},
    {"proxyChainMissingHop", "{0} no está en este perfil", nullptr, nullptr},
    {"proxyChainNameTaken", "{0} ya es un nombre de este perfil", nullptr, nullptr},
    {"proxyChainProviderHop", "{0} toma sus nodos de un proveedor, algo que las cadenas aún no admiten", nullptr,
     nullptr},
    {"proxyChainUnchainableHop", "{0} tiene proxies que no pueden conectarse a través de otro salto, como direct",
     nullptr, nullptr},
    {"proxyChainUnreadableFilter", "El filtro de {0} usa una sintaxis que la app aún no puede leer", nullptr, nullptr},
    {"proxyGroupInUse",
     "{0} sigue mencionado por reglas, grupos de proxies, proxies de marcación, DNS o NTP de este perfil, que dejarán "
     "de funcionar si se elimina. ¿Seguro que quieres eliminarlo?",
     nullptr, nullptr},
    {"proxyGroupsCount", "{plural}", "1 grupo de proxies", "{1} grupos de proxies"},
    {"rulesCount", "{plural}", "1 regla", "{1} reglas"},
    {"safeModeAppTitle", "{0} (Modo seguro)", nullptr, nullptr},
    {"secondsCount", "{plural}", "1 segundo", "{0} segundos"},
    {"sectionsInEffect", "{0} en vigor", nullptr, nullptr},
    {"serviceAbnormalCount", "{plural}", "1 problema", "{0} problemas"},
    {"settingsCount", "{plural}", "1 ajuste", "{0} ajustes"},
    {"shareLinkUnreadable", "No se pudo leer ningún proxy de {0}", nullptr, nullptr},
    {"singleValueTip", "{0} debe ser un solo elemento", nullptr, nullptr},
    {"subscriptionExpiresInDays", "Tu suscripción caduca en {plural}", "1 día", "{0} días"},
    {"trafficPeak", "Pico: {0}", nullptr, nullptr},
    {"trafficTotal", "Total: {0}", nullptr, nullptr},
    {"transportHeaders", "Encabezados {0}", nullptr, nullptr},
    {"urlTip", "{0} debe ser una URL", nullptr, nullptr},
    {"vpnPermissionNotGranted", "No permitiste que {0} se conectara como VPN", nullptr, nullptr},
    {"yearsAgo", "{plural}", "hace 1 año", "hace {0} años"},
    {"yearsAgoShort", "{plural}", nullptr, "hace {0} a"},
};

// Keys whose Spanish text is the English one.
constexpr const char *kEnglishTextKeys[] = {
    "actionTun",
    "app",
    "beta",
    "color",
    "error",
    "general",
    "geoResources",
    "global",
    "hex",
    "host",
    "ipAsn",
    "ipFlagProxy",
    "ipFlagTor",
    "ipFlagVpn",
    "ipQualityNormal",
    "liquidGlass",
    "local",
    "logcat",
    "matchTarget",
    "no",
    "preChannelTipTitle",
    "proxies",
    "proxyChainInternet",
    "restoreStrategyCompatible",
    "script",
    "sniffer",
    "total",
    "tun",
    "ultra",
    "url",
};

// The only keys that share their Spanish text with other keys.
const QList<QStringList> kSharedTexts = {
    {"actionProxy", "systemProxy"},
    {"actionTun", "tun"},
    {"autoUpdateInterval", "resourceUpdateInterval"},
    {"custom", "customProfile", "profileTypeCustom"},
    {"destination", "target"},
    {"file", "profileTypeFile"},
    {"fontSize", "size"},
    {"inbound", "proxyChainEntry"},
    {"key", "secretKey"},
    {"outbound", "outboundExit", "proxyChainExit"},
    {"retry", "stableImportRetry"},
    {"send", "submit"},
    {"settings", "tools"},
};

// Words that stay as written wherever the English text has them. "system",
// "direct", "rule" and "any" are also plain English words that get translated;
// their technical uses are covered by the exact texts above.
const char *const kKeptWords[] = {
    "TUN",
    "DNS",
    "VPN",
    "IP",
    "QR",
    "ID",
    "WebDAV",
    "SSID",
    "Wi-Fi",
    "HWID",
    "IPv4",
    "IPv6",
    "Fake-IP",
    "TTL",
    "keep-alive",
    "TCP",
    "UDP",
    "ICMP",
    "QUIC",
    "STUN",
    "TLS",
    "HTTP",
    "GeoIP",
    "Geosite",
    "ASN",
    "CIDR",
    "DSCP",
    "SOCKS",
    "Redir",
    "TProxy",
    "URL",
    "API",
    "ISP",
    "LAN",
    "NTP",
    "YAML",
    "Hex",
    "Host",
    "hosts",
    "sniffer",
    "script",
    "Heap",
    "runtime",
    "goroutines",
    "fork",
    "Hash",
    "Logcat",
    "Liquid Glass",
    "BitTorrent",
    "loopback",
    "ping",
    "sudo",
    "age",
    "mips",
    "gvisor",
    "mixed",
    "mrs",
    "MATCH",
    "MATCH-TARGET",
    "SUB-RULE",
    "SUB_RULE",
    "rule-providers",
    "IP-CIDR6",
    "AND",
    "NOT",
    "OR",
    "DOMAIN",
    "DIRECT",
    "tcp",
    "udp",
    "ms",
    "tproxy",
    "rematch",
    "docker0",
    "Helper",
    "Proxy Server Nameserver",
    "VpnService",
    "Smart App Control",
    "AppLocker",
    "Dock",
    "UWP",
    "Tor",
    "Beta",
    "Geo",
    "Ultra",
    "Internet",
    "GitHub",
    "Mihomo",
    "Windows",
    "Android",
    "Linux",
    "Apple",
    "Microsoft",
    "Orbelith",
    "VeltrinCore.exe",
};

// Texts that point to another label of the program use that label's text.
struct LabelReference {
    // Key of the sentence that mentions the label. A sentence that mentions two labels takes two
    // rows, as iconSetsEmptyTip does.
    const char *textKey;
    // Key of the label whose whole Spanish text must appear inside the sentence. Renaming that
    // label in Spanish therefore means rewording every sentence listed with it.
    const char *labelKey;
};
// These pairs are written by hand because the search in TextsRepeatTheLabelsTheyName finds only a
// key ending in "Desc" next to the same key without it. Rows here are checked whatever the English
// sentence says. Both keys of a row must exist as entries, since the test reads them without
// checking the lookup.
const LabelReference kLabelReferences[] = {
    {"disclaimerDesc", "agree"},
    {"preChannelTip", "backupAndRestore"},
    {"stableImportTip", "preChannelTipTitle"},
    {"updateErrorPermission", "updateInstall"},
    {"iconSetsEmptyTip", "customProfileResources"},
    {"iconSetsEmptyTip", "iconSets"},
    {"qrcodeTooLongTip", "copyLink"},
    {"bypassPrivateRouteDesc", "bypassPrivateRoute"},
    {"overrideDestinationDesc", "overrideDestination"},
    {"deviceIdNotSent", "sendDeviceHeaders"},
    {"batteryOptimizationDesc", "ignoreBatteryOptimization"},
    {"singleShareLinkOnly", "quickEdit"},
    {"resourceUpdateIntervalTip", "resourceUpdateInterval"},
    {"coreBlockedBySmartAppControlTip", "disabled"},
};

// The placeholders of a text, sorted, as one readable text.
std::string placeholders(QStringView text) {
    // Takes the named slot "plural" as well as the numbers, unlike placeholdersIn, so a template
    // that lost its plural slot is noticed. Being static, the pattern is compiled once for the
    // many calls made per entry.
    static const QRegularExpression re(QStringLiteral("\\{(\\d+|plural)\\}"));
    // A list and not a set, so repeats count. "{0} marca a través de {1}, que lleva de vuelta a
    // {0}" gives "0 0 1", and a translation that names {0} only once would give "0 1" and fail.
    QStringList found;
    for (const auto &m : re.globalMatch(text.toString()))
        found.append(m.captured(1));
    // A translation may put its arguments in another order than English, so the order of
    // appearance is dropped before comparing. The sort is by text, which puts "10" before "2";
    // that does no harm, because both sides are sorted the same way.
    std::sort(found.begin(), found.end());
    return found.join(QLatin1Char(' ')).toStdString();
}

using SpanishCatalogueTest = L10nTest;

// Same keys in the same order, the same kind of entry for each, the same
// arguments, the same placeholders in every text and the same plural forms
// (Spanish adds only the singular of accessControlSelectedCount).
TEST_F(SpanishCatalogueTest, HasTheShapeOfEnglish) {
    // The tests below walk both catalogues with one index and take entry i of each to be the same
    // key. This test is the one that establishes that, so when it fails, look here before trusting
    // failures in the others.
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &es = catalogue("es");
    EXPECT_EQ(&es, l10n::findExact(QStringLiteral("es"))); // made once, shared
    // The catalogue must name the bare language, without a region; the regional names tried in
    // ApplicationRunsInSpanish all lead to this one catalogue.
    EXPECT_EQ(es.localeName(), "es");
    // Compares the order as well as the names, and stops the test on a difference. Going on would
    // pair unrelated entries, and with a shorter Spanish catalogue `es.at(i)` would leave its
    // range.
    ASSERT_EQ(es.keys(), en.keys());
    // Counts the message functions met on the walk, to be held against the size of the expected
    // table at the end.
    int functions = 0;
    for (int i = 0; i < en.size(); ++i) {
        const CatalogueEntry &a = en.at(i);
        const CatalogueEntry &b = es.at(i);
        // Only for the failure messages; both entries have this key, as the comparison of the key
        // lists has shown.
        const std::string key = a.key.toString().toStdString();
        // Stops the test because the rest of the loop looks only at the kind of the English entry
        // and would apply the wrong checks to a Spanish entry of the other kind.
        ASSERT_EQ(b.isFunction(), a.isFunction()) << key;
        if (!a.isFunction()) {
            // A fixed text takes no arguments, so nothing could fill a placeholder in it. A stray
            // "{0}" copied from another message is caught here.
            EXPECT_EQ(placeholders(b.text), "") << key;
            continue;
        }
        ++functions;
        // Callers pass the same arguments whatever the language, so a translation cannot take more
        // or fewer of them, even if its wording has no use for one.
        EXPECT_EQ(b.argCount, a.argCount) << key;
        // The argument that chooses the form must be the same one as in English. proxiesCount
        // shows why this matters: its first argument chooses the form while {1} is what gets
        // printed.
        EXPECT_EQ(b.pluralArg, a.pluralArg) << key;
        // The mask holds one bit per plural category, at the position of the category's value. For
        // the one key where Spanish has a singular and English has none, the bit for `one` is
        // added to what is expected; for the others nothing is added.
        const quint8 extra = a.key == u"accessControlSelectedCount" ? quint8(1u << int(PluralCategory::one)) : 0;
        // Exact equality, so a form that Spanish lacks and a form that only Spanish has both fail.
        // Giving another message a Spanish-only form means extending `extra` above.
        EXPECT_EQ(b.formMask, a.formMask | extra) << key;
        // For a plural this compares the template around the slot, so it demands that "{plural}"
        // is still there, as many times as in English. The forms themselves are compared below.
        EXPECT_EQ(placeholders(b.text), placeholders(a.text)) << key;
        // Runs over the six plural categories of CLDR, which are the indexes of `forms`: zero,
        // one, two, few, many and other.
        for (int c = 0; c < 6; ++c) {
            // A form present on one side only has nothing to be compared with. The mask comparison
            // above has already judged whether it may be missing, so skipping it here hides
            // nothing.
            if (a.forms[c].isNull() || b.forms[c].isNull())
                continue;
            // Forms are compared category by category, because a singular may spell out its
            // number. "hace 1 día" has no placeholder while "hace {0} días" has one, and each must
            // agree with the English form of the same category.
            EXPECT_EQ(placeholders(b.forms[c]), placeholders(a.forms[c])) << key << " form " << c;
        }
    }
    // Fixes the number of message functions in the catalogue. A function added to the catalogues
    // fails here until this number, the next one and kFunctions have all been brought up to date.
    EXPECT_EQ(functions, 98);
    // Ties the table to the count above. MessageFunctionsReadExactly finds each row in the
    // catalogue, so with equal counts, and no key listed twice, the table leaves no function
    // unchecked.
    EXPECT_EQ(std::size(kFunctions), 98u);
}

// Holds each row of kFunctions against the raw catalogue entry, before any argument is filled in.
// What comes out after filling and choosing a form is tested on samples in
// ApplicationRunsInSpanish.
TEST_F(SpanishCatalogueTest, MessageFunctionsReadExactly) {
    const l10n::MessageLookup &es = catalogue("es");
    // Hides the helper `form` of the checks header, which reads the slot without asking whether
    // the form exists. This one gives an empty text for a missing form, to match the "" that
    // stands for nullptr below.
    const auto form = [](const CatalogueEntry &e, PluralCategory c) {
        return e.hasForm(c) ? e.forms[int(c)].toString() : QString();
    };
    // Goes from the table to the catalogue only, so a function missing from the table is not
    // noticed here; the counts in HasTheShapeOfEnglish take care of that.
    for (const FunctionText &f : kFunctions) {
        // Adds the key to every failure in this turn of the loop, which is why the checks below
        // print no key of their own.
        SCOPED_TRACE(f.key);
        const CatalogueEntry *e = es.find(QString::fromLatin1(f.key));
        // Ends the whole test at the first key that is not found, since the lines below
        // dereference the entry. Later rows are then not checked in that run.
        ASSERT_NE(e, nullptr);
        // The plural argument and the forms read below belong to message functions, so an entry
        // that has become a fixed text ends the test here.
        ASSERT_TRUE(e->isFunction());
        // Compared as UTF-8 bytes, so accents, line breaks and the spaces around a placeholder all
        // count.
        EXPECT_EQ(e->text.toString().toStdString(), f.text);
        // A null field becomes "", the same text that the lambda gives for a missing form. A form
        // that exists but is empty would look the same here; the mask in HasTheShapeOfEnglish
        // tells the two apart.
        EXPECT_EQ(form(*e, PluralCategory::one).toStdString(), f.one ? f.one : "");
        // Only `one` and `other` have a column in the table. That no further category turns up in
        // Spanish alone is left to the mask comparison in HasTheShapeOfEnglish.
        EXPECT_EQ(form(*e, PluralCategory::other).toStdString(), f.other ? f.other : "");
        // A negative index marks a message without a plural. This catches an entry that has the
        // right texts but is not set up to choose between them, and a plain template that carries
        // a plural argument.
        EXPECT_EQ(e->pluralArg >= 0, f.other != nullptr);
    }
}

// Pins the wording of chosen fixed texts and then the full set of those that read the same in both
// languages. The second part finds texts left untranslated, which the first would miss for keys
// that are not listed.
TEST_F(SpanishCatalogueTest, FixedTextsReadExactly) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &es = catalogue("es");
    // A missing key makes the ASSERT inside this helper return from the helper alone, so the
    // comparison with English below still runs.
    expectFixedTexts(es, kExactTexts);
    // Exactly these keys read as in English.
    QSet<QString> expected;
    // Collected into a set so that the table's order does not matter; a key listed twice would
    // also go unnoticed.
    for (const char *key : kEnglishTextKeys)
        expected.insert(QString::fromLatin1(key));
    // What the catalogues really share, gathered independently of the table so that the two sets
    // can be compared in both directions.
    QSet<QString> same;
    // Uses one index for both catalogues, which is sound only while HasTheShapeOfEnglish passes.
    for (int i = 0; i < en.size(); ++i) {
        // Message functions are left out: the templates of many plurals are just "{plural}" and
        // would look untranslated although their forms differ.
        if (!en.at(i).isFunction() && en.at(i).text == es.at(i).text)
            same.insert(en.at(i).key.toString());
    }
    // Fails both when a text was left in English without being listed and when a listed key has
    // since been translated. `listed` sorts the keys, so the changing order of a QSet has no
    // effect and a failure shows two readable lists.
    EXPECT_EQ(listed(same), listed(expected));
}

// 944 fixed texts, 929 different ones: only the listed keys share a text.
TEST_F(SpanishCatalogueTest, OnlyTheListedKeysShareATextEach) {
    // Only Spanish is examined, since two keys with different English texts may well meet in one
    // Spanish word, as "destination" and "target" do.
    const l10n::MessageLookup &es = catalogue("es");
    int fixed = 0;
    // Maps each text to the keys that have it, in catalogue order, and sets `fixed` to the number
    // of entries that are not functions.
    const QMap<QString, QStringList> byText = keysByFixedText(es, fixed);
    // Changes with every fixed text added to or removed from the catalogue, whether or not its
    // wording is shared.
    EXPECT_EQ(fixed, 945);
    // Follows from the count above and kSharedTexts: the 13 groups hold 28 keys but only 13 texts,
    // so 15 keys add no new text, and 945 - 15 = 930. A new key that shares a text raises the
    // first number but not this one.
    EXPECT_EQ(byText.size(), 930);
    // The groups are sorted before comparing, but the keys inside a group are not. They come in
    // catalogue order, so a row of kSharedTexts must list its keys in that order too:
    // "custom=customProfile=profileTypeCustom" would not equal the same keys turned round.
    EXPECT_EQ(listed(sharedGroups(byText)), listed(kSharedTexts));
}

// Applies the rules of punctuation and word choice to every entry, with functions checked on their
// template and forms together. Exceptions are named by key, so a new text that needs one must be
// added to its set here.
TEST_F(SpanishCatalogueTest, StyleRules) {
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &es = catalogue("es");
    // The texts that use angle quotation marks. The check below is an equality, so a key must be
    // taken out of this set once its text no longer has them, just as a new one must be put in.
    const QSet<QString> angleQuoted{"disclaimerDesc", "disclaimerResponsibilityContent", "vpnBlockedByAnotherAppTip"};
    // The texts that use curly quotation marks, held to the same two-way check. No key is in both
    // sets, so each text keeps to one style of quotation mark.
    const QSet<QString> curlyQuoted{"locationPermissionDesc", "hotkeyConflictWith"};
    // Counts the entries that contain a question, not the question marks; an entry with two
    // questions adds one.
    int questions = 0;
    for (int i = 0; i < es.size(); ++i) {
        const QString key = es.at(i).key.toString();
        const std::string k = key.toStdString();
        // Template and forms as lines of one text, so that each rule sees all the wording of a
        // plural. It is not const because the wildcard phrase is cut out of it further down.
        QString text = joined(es.at(i));
        // Three full stops are refused everywhere, also in the middle of a text, while the
        // single-character ellipsis is free to appear.
        EXPECT_FALSE(text.contains(QStringLiteral("..."))) << k;
        // Straight double quotes are refused without exception; a quotation must use one of the
        // two styles checked next.
        EXPECT_FALSE(text.contains(QLatin1Char('"'))) << k;
        // Either mark alone is enough to count as use, so this does not prove that the marks come
        // in pairs.
        EXPECT_EQ(text.contains(QStringLiteral("«")) || text.contains(QStringLiteral("»")), angleQuoted.contains(key))
            << k;
        // Works on functions as well as fixed texts: hotkeyConflictWith has its marks around a
        // placeholder, “{0}”, and is found through its template.
        EXPECT_EQ(text.contains(QStringLiteral("“")) || text.contains(QStringLiteral("”")), curlyQuoted.contains(key))
            << k;
        // Work in progress ends with the single-character ellipsis, as in English.
        if (!es.at(i).isFunction()) {
            // An equality, so a text that gains an ellipsis in Spanish fails as surely as one that
            // loses it. Both catalogues are read at the same index, which relies on their having
            // the same key order.
            EXPECT_EQ(es.at(i).text.endsWith(u'…'), en.at(i).text.endsWith(u'…')) << k;
        }
        // Every question opens with "¿"; "* y ?" names the wildcard, no question.
        text.replace(QStringLiteral("* y ?"), QString());
        // Must come after the wildcard phrase has been removed. Otherwise "solo se admiten * y ?"
        // would count as a question and then fail for want of an opening mark.
        if (text.contains(u'?'))
            ++questions;
        // Number of "¿" still waiting for their "?". It starts afresh for each entry but runs on
        // through the lines of that entry, so a question may not be left open in one plural form
        // and closed in the next.
        int open = 0;
        for (QChar c : text) {
            if (c == u'¿') {
                // A count and not a flag, so two opening marks need two closing ones: "¿¿Seguro?"
                // ends with 1 still open and fails after the loop.
                ++open;
            } else if (c == u'?') {
                // Tested before the counter is lowered. In "¿Seguro? ¿Aplicar?" the counter goes
                // 1, 0, 1, 0 and both marks pass; in "¿Seguro? Aplicar?" the second "?" finds 0
                // and fails.
                EXPECT_GT(open, 0) << k << ": question without an opening mark";
                // Kept from going below zero, so that a stray "?" cannot cancel a later "¿". For
                // "? ¿" the counter goes 0, 1 and the unclosed mark is still reported; without the
                // limit it would go -1, 0 and be missed.
                open = std::max(open - 1, 0);
            }
        }
        // Catches what the loop cannot see: an opening mark whose question never ends within the
        // entry.
        EXPECT_EQ(open, 0) << k << ": opening mark without a question";
        // "proxy" stays English, also in the plural.
        static const QRegularExpression spanishProxy(QStringLiteral("(?i)pr[oó]xis|proxys|apoderado"));
        // The pattern is searched anywhere in the text, without word boundaries and without regard
        // to case. "proxies", the plural the catalogue uses, does not match because of its "e",
        // and neither does "próximo", which has no "s" after "xi".
        EXPECT_FALSE(spanishProxy.match(text).hasMatch()) << k;
    }
    // Fixes how many entries ask something. Since the loop only compares marks with each other, a
    // question that lost both of its marks would pass there and is noticed only by this number.
    EXPECT_EQ(questions, 22);
}

// The untranslated words and names stay exactly as written (a word may take
// a capital letter when it opens the text).
TEST_F(SpanishCatalogueTest, KeptWordsStayAsWritten) {
    // English decides where a word is required; Spanish may use the word in further places without
    // failing.
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &es = catalogue("es");
    // Each word is tried against every entry, and its patterns are built once per word, before the
    // loop over the entries.
    for (const char *word : kKeptWords) {
        const QString w = QString::fromLatin1(word);
        // The word may not touch a letter, digit, underscore or hyphen on either side. So "IP" is
        // not found in "IP-CIDR6" or "Fake-IP", which are listed as words of their own, and "ms"
        // is not found inside "forms".
        const QString bounded = QStringLiteral("(?<![\\w-])%1(?![\\w-])");
        // Escaping makes the dot in "VeltrinCore.exe" stand for itself. The match respects case,
        // so "Host" and "hosts" are separate entries in the list.
        const QRegularExpression exact(bounded.arg(QRegularExpression::escape(w)));
        // Only the first letter changes: "script" becomes "Script", "keep-alive" becomes
        // "Keep-alive", and a word such as "TUN" stays as it is.
        const QString capital = w.left(1).toUpper() + w.mid(1);
        // Without the multiline option "^" matches only at the very start of the joined text. The
        // capital is therefore accepted at the start of the template but not at the start of a
        // plural form on a later line.
        const QRegularExpression opening(QStringLiteral("^") + QRegularExpression::escape(capital) +
                                         QStringLiteral("(?![\\w-])"));
        for (int i = 0; i < en.size(); ++i) {
            // Only the exact spelling in English makes a demand. An English text that has "Script"
            // asks nothing for the word "script", because the capitalised pattern is not tried on
            // the English side.
            if (!exact.match(joined(en.at(i))).hasMatch())
                continue;
            // Template and forms are joined on this side too, so a word that English has in a
            // plural form may stand in the Spanish template, or the other way round.
            const QString spanish = joined(es.at(i));
            // One occurrence is enough, however often English uses the word. expectNamesKept in
            // the checks header is stricter and compares the counts.
            EXPECT_TRUE(exact.match(spanish).hasMatch() || opening.match(spanish).hasMatch())
                << word << " in " << en.at(i).key.toString().toStdString() << ": " << spanish.toStdString();
        }
    }
}

// A description that names its own setting repeats that setting's label, and
// a text that points to another label uses that label's text (the case of the
// first letter may follow the sentence).
TEST_F(SpanishCatalogueTest, TextsRepeatTheLabelsTheyName) {
    // English is used only to find out which descriptions name their own setting; the check itself
    // is made on the Spanish texts.
    const l10n::MessageLookup &en = catalogue("en");
    const l10n::MessageLookup &es = catalogue("es");
    // Pairs of sentence key and label key, from the table first and then from the search below. A
    // pair found both ways is simply checked twice.
    QList<std::pair<QString, QString>> pairs;
    for (const LabelReference &r : kLabelReferences)
        pairs.append({QString::fromLatin1(r.textKey), QString::fromLatin1(r.labelKey)});
    // Finds the remaining pairs by the naming of the keys, so a new description that quotes its
    // setting's label is covered without a new row in the table.
    for (int i = 0; i < en.size(); ++i) {
        const CatalogueEntry &desc = en.at(i);
        // Descriptions that are functions are passed over, since their arguments are not filled in
        // here.
        if (desc.isFunction() || !desc.key.endsWith(u"Desc"))
            continue;
        // Cuts the four letters of "Desc": "bypassPrivateRouteDesc" leads to "bypassPrivateRoute".
        // Many descriptions may have no such partner, and the null result is handled in the
        // condition that follows.
        const CatalogueEntry *label = en.find(desc.key.chopped(4));
        // The English description must contain the label in the same case. A description that only
        // paraphrases its label in English is left free in Spanish too.
        if (label && !label->isFunction() && desc.text.contains(label->text))
            pairs.append({desc.key.toString(), label->key.toString()});
    }
    // Guards the search itself: if the key naming changed and the loop found nothing, the checks
    // below would pass on the table alone. The table gives 14 pairs, so the search must add at
    // least 26.
    EXPECT_GE(pairs.size(), 40);
    for (const auto &[textKey, labelKey] : pairs) {
        // Fixed texts are expected on both sides, because the raw text is read and a plural would
        // show only its template. The lookup is not checked, so a key of the table must exist.
        const QString text = es.find(textKey)->text.toString();
        const QString label = es.find(labelKey)->text.toString();
        // The whole label has to appear as one piece, so a sentence may not inflect or split it.
        // Ignoring case lets a label "Intervalo de…" match "El intervalo de…" within a sentence.
        EXPECT_TRUE(text.contains(label, Qt::CaseInsensitive))
            << textKey.toStdString() << " should name \"" << label.toStdString() << "\": " << text.toStdString();
    }
}

// The application in Spanish: the locale loads through the usual lookup, every
// key is answered by the Spanish catalogue, and the accessors read as the
// catalogue says.
TEST_F(SpanishCatalogueTest, ApplicationRunsInSpanish) {
    // The bare language, a region joined by an underscore and a numeric region joined by a hyphen:
    // both separators and both kinds of region must lead to Spanish.
    for (const char *name : {"es", "es_ES", "es-419"}) {
        // Clears what the previous turn loaded, so that each name has to bring up Spanish by
        // itself.
        resetAll();
        // The other locale passed in is English, so a name that was not understood could not end
        // up in Spanish by way of it.
        const auto startup = l10n::loadStartupLocale(QString::fromLatin1(name), l10n::AppLocale("en", QString("US")));
        // Needed before the dereference on the next line, and it ends the whole test, including
        // the names not yet tried.
        ASSERT_NE(startup, nullptr);
        EXPECT_EQ(startup->about(), "Acerca de") << name;
    }
    // Starts the interface part without the locale left by the last name of the loop; otherwise
    // the Spanish found below could be a leftover.
    resetAll();
    // No locale is chosen here, so the result has to come from the list of locales. It holds only
    // Mexican Spanish, a region for which no separate catalogue is expected.
    const auto ui = l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("es", QString("MX"))});
    // The region is dropped: es-MX resolves to plain "es".
    EXPECT_EQ(ui.resolved, l10n::AppLocale("es"));
    ASSERT_NE(ui.uiLocalizations, nullptr);
    EXPECT_EQ(ui.uiLocalizations->search(), "Buscar");
    EXPECT_EQ(ui.uiLocalizations->submit(), "Enviar");
    // Read through the global accessor and not through `ui`, to show that loading also made
    // Spanish the current language. The cases below depend on that.
    EXPECT_EQ(currentAppLocalizations().settings(), "Ajustes");

    // Stays valid for the cases only as long as no other locale is loaded in between, so keep
    // resets and loads above this line.
    const AppLocalizations &l = currentAppLocalizations();
    // The texts are produced while this array is built. A count of 0 takes the plural, "0 grupos".
    // CLDR puts 1000000 in "many" for Spanish, and it must still read with `other` and without
    // digit grouping. In proxiesCount the first argument chooses the form and the second is
    // printed: 1500 with "1,5K" gives "1,5K proxies".
    const ActualText cases[] = {
        {l.dashboard(), "Panel"},
        {l.connectivity(), "Conectividad: "},
        {l.hours(), "horas"},
        {l.daysAgo(1), "hace 1 día"},
        {l.daysAgo(0), "hace 0 días"},
        {l.daysAgoShort(1), "hace 1 d"},
        {l.minutesAgoShort(5), "hace 5 min"},
        {l.monthsAgoShort(2), "hace 2 m"},
        {l.yearsAgoShort(7), "hace 7 a"},
        {l.groupCount(1), "1 grupo"},
        {l.groupCount(0), "0 grupos"},
        {l.groupCount(2), "2 grupos"},
        {l.groupCount(1000000), "1000000 grupos"},
        {l.proxiesCount(1, QStringLiteral("uno")), "1 proxy"},
        {l.proxiesCount(1500, QStringLiteral("1,5K")), "1,5K proxies"},
        {l.customImportDroppedSubRules(1, QStringLiteral("1")),
         "Se descartó 1 regla SUB-RULE, porque los perfiles personalizados no admiten subreglas"},
        {l.subscriptionExpiresInDays(1), "Tu suscripción caduca en 1 día"},
        {l.subscriptionExpiresInDays(3), "Tu suscripción caduca en 3 días"},
        {l.deleteTip(l.rule()), "¿Seguro que quieres eliminar este elemento (Regla)?"},
        {l.nullTip(l.rules()), "Aún no hay ningún elemento (Reglas)"},
        {l.customIssueDialerLoop(QStringLiteral("P"), QStringLiteral("D")),
         "P marca a través de D, que lleva de vuelta a P, por lo que la marcación entra en bucle"},
        {l.customIssuesSummary(1), "1 elementos tienen problemas, y aplicar este perfil puede fallar"},
        {l.failedCount(1), "1 elementos fallaron"},
        {l.portTip(QStringLiteral("Puerto mixto")), "Puerto mixto debe estar entre 1024 y 49151"},
        {l.numberRangeTip("Tamaño", "1", "9"), "Tamaño debe estar entre 1 y 9"},
        {l.failedItem(QStringLiteral("A"), QStringLiteral("b")), "A: b"},
        {l.trafficPeak(QStringLiteral("3 MB/s")), "Pico: 3 MB/s"},
        {l.transportHeaders(QStringLiteral("gRPC")), "Encabezados gRPC"},
        {l.hotkeyConflictWith(l.exit()), "Ya lo usa “Salir”. Al guardar, pasará a este."},
        {l.safeModeAppTitle(QStringLiteral("Orbelith")), "Orbelith (Modo seguro)"},
    };
    // The rows have no key, so a failure shows just the two texts; keep the expected texts
    // distinct enough to find the row by.
    expectActualTexts(cases);

    // Without an accessor, through the views' facade: the Spanish singular.
    l10n::LocalizationsObject object;
    // Created after Spanish was loaded and given no locale of its own, the object must pick up the
    // current one.
    EXPECT_EQ(object.localeName(), "es");
    // English has no singular for this key, so this text can come only from the Spanish forms,
    // chosen by the Spanish plural rule.
    EXPECT_EQ(object.text("accessControlSelectedCount", {1}), "1 seleccionada");
    // The counterpart with `other`: 4 fills {0} in "{0} seleccionadas". Together the two calls
    // show that the count chooses the form and is also printed.
    EXPECT_EQ(object.text("accessControlSelectedCount", {4}), "4 seleccionadas");

    // No key falls back to its English text.
    expectFacadeReadsEveryKey(object, catalogue("es"), 2);
}

} // namespace
} // namespace veltrin::test::catalogue_es
