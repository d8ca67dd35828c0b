// The two error messages in each of their languages.
#include "miravel/locales.h"

namespace {

constexpr const wchar_t* kEnglishUnavailable =
    L"The localized resource files for this application could not be loaded. Please reinstall or repair the "
    L"application and try again.";
constexpr const wchar_t* kEnglishUnsupported =
    L"This application does not support the current OS language. Please open the “Regional and Language Options” "
    L"control panel from the Windows Start menu. Then, in the Advanced tab (in Vista, the Administrative tab), "
    L"change the \"Language for non-Unicode programs\" setting to match the application language.";

}  // namespace

const MuiMessages allMessages[] = {
    {"ar", L"تعذر تحميل ملفات الموارد المترجمة لهذا التطبيق. يرجى إعادة تثبيت التطبيق أو إصلاحه ثم المحاولة مرة أخرى.",
     L"لا يدعم هذا التطبيق لغة نظام التشغيل الحالية. يرجى فتح لوحة التحكم «الخيارات الإقليمية وخيارات اللغة» من "
     L"قائمة ابدأ في Windows. ثم في علامة التبويب خيارات متقدمة (في Vista، علامة التبويب إداري)، غيّر الإعداد «لغة "
     L"البرامج التي لا تدعم Unicode» ليطابق لغة التطبيق."},
    {"bg",
     L"Локализираните ресурсни файлове на това приложение не можаха да бъдат заредени. Преинсталирайте или "
     L"поправете приложението и опитайте отново.",
     L"Това приложение не поддържа текущия език на операционната система. Отворете контролния панел „Регионални и "
     L"езикови опции“ от менюто „Старт“ на Windows. След това в раздела „Разширени“ (във Vista – раздела "
     L"„Административни“) променете настройката „Език за програми, които не поддържат Unicode“ така, че да съвпада "
     L"с езика на приложението."},
    {"cs",
     L"Lokalizované soubory prostředků této aplikace se nepodařilo načíst. Přeinstalujte nebo opravte aplikaci a "
     L"zkuste to znovu.",
     L"Tato aplikace nepodporuje aktuální jazyk operačního systému. Z nabídky Start systému Windows otevřete "
     L"ovládací panel „Místní a jazykové nastavení“. Poté na kartě Upřesnit (v systému Vista na kartě Správa) "
     L"změňte nastavení „Jazyk pro programy nepodporující kódování Unicode“ tak, aby odpovídalo jazyku aplikace."},
    {"da",
     L"De lokaliserede ressourcefiler til dette program kunne ikke indlæses. Geninstaller eller reparer programmet, "
     L"og prøv igen.",
     L"Dette program understøtter ikke operativsystemets aktuelle sprog. Åbn kontrolpanelet “Internationale og "
     L"sproglige indstillinger” fra menuen Start i Windows. Gå derefter til fanen Avanceret (i Vista fanen "
     L"Administration), og skift indstillingen “Sprog til ikke-Unicode-programmer”, så den svarer til programmets "
     L"sprog."},
    {"de",
     L"Die lokalisierten Ressourcendateien dieser Anwendung konnten nicht geladen werden. Bitte installieren Sie "
     L"die Anwendung neu oder reparieren Sie sie, und versuchen Sie es dann noch einmal.",
     L"Diese Anwendung unterstützt die aktuelle Sprache des Betriebssystems nicht. Bitte öffnen Sie über das "
     L"Startmenü von Windows die Systemsteuerung „Regions- und Sprachoptionen“. Stellen Sie dann auf der "
     L"Registerkarte „Erweitert“ (unter Vista „Verwaltung“) die „Sprache für Programme, die Unicode nicht "
     L"unterstützen“ auf die Sprache der Anwendung ein."},
    {"el",
     L"Δεν ήταν δυνατή η φόρτωση των μεταφρασμένων αρχείων πόρων αυτής της εφαρμογής. Επανεγκαταστήστε ή "
     L"επιδιορθώστε την εφαρμογή και δοκιμάστε ξανά.",
     L"Αυτή η εφαρμογή δεν υποστηρίζει την τρέχουσα γλώσσα του λειτουργικού συστήματος. Ανοίξτε τον πίνακα ελέγχου "
     L"«Τοπικές ρυθμίσεις και επιλογές γλώσσας» από το μενού Έναρξη των Windows. Έπειτα, στην καρτέλα Για "
     L"προχωρημένους (στα Vista, στην καρτέλα Διαχείριση), αλλάξτε τη ρύθμιση «Γλώσσα για προγράμματα που δεν "
     L"υποστηρίζουν Unicode» ώστε να συμφωνεί με τη γλώσσα της εφαρμογής."},
    {"en", kEnglishUnavailable, kEnglishUnsupported},
    {"es",
     L"No se han podido cargar los archivos de recursos localizados de esta aplicación. Reinstale o repare la "
     L"aplicación y vuelva a intentarlo.",
     L"Esta aplicación no admite el idioma actual del sistema operativo. Abra el panel de control «Configuración "
     L"regional y de idioma» desde el menú Inicio de Windows. Después, en la ficha Opciones avanzadas (en Vista, la "
     L"ficha Administrativo), cambie el ajuste «Idioma para programas no Unicode» para que coincida con el idioma "
     L"de la aplicación."},
    {"et",
     L"Selle rakenduse lokaliseeritud ressursifaile ei õnnestunud laadida. Installige rakendus uuesti või parandage "
     L"see ja proovige uuesti.",
     L"See rakendus ei toeta operatsioonisüsteemi praegust keelt. Avage Windowsi menüüst Start juhtpaneel "
     L"„Piirkonna- ja keelesuvandid“. Seejärel muutke vahekaardil Täpsemalt (Vistas vahekaardil Haldus) sätet "
     L"„Unicode’i mittetoetavate programmide keel“ nii, et see vastaks rakenduse keelele."},
    {"fi",
     L"Tämän sovelluksen lokalisoituja resurssitiedostoja ei voitu ladata. Asenna sovellus uudelleen tai korjaa se "
     L"ja yritä uudelleen.",
     L"Tämä sovellus ei tue käyttöjärjestelmän nykyistä kieltä. Avaa Windowsin Käynnistä-valikosta ohjauspaneelin "
     L"kohta ”Alue- ja kieliasetukset”. Muuta sitten Lisäasetukset-välilehdessä (Vistassa Hallinta-välilehdessä) "
     L"asetus ”Muiden kuin Unicode-ohjelmien kieli” vastaamaan sovelluksen kieltä."},
    {"fr",
     L"Les fichiers de ressources localisés de cette application n’ont pas pu être chargés. Veuillez réinstaller ou "
     L"réparer l’application, puis réessayer.",
     L"Cette application ne prend pas en charge la langue actuelle du système d’exploitation. Veuillez ouvrir le "
     L"panneau de configuration « Options régionales et linguistiques » depuis le menu Démarrer de Windows. "
     L"Ensuite, dans l’onglet Options avancées (sous Vista, l’onglet Administration), réglez le paramètre « Langue "
     L"pour les programmes non Unicode » sur la langue de l’application."},
    {"he", L"לא ניתן היה לטעון את קובצי המשאבים המתורגמים של יישום זה. יש להתקין מחדש או לתקן את היישום ולנסות שוב.",
     L"יישום זה אינו תומך בשפה הנוכחית של מערכת ההפעלה. יש לפתוח את לוח הבקרה \"אפשרויות אזור ושפה\" מתפריט ההתחלה "
     L"של Windows. לאחר מכן, בכרטיסייה מתקדם (ב-Vista, בכרטיסייה ניהולי), יש לשנות את ההגדרה \"שפה עבור תוכניות "
     L"שאינן תומכות ב-Unicode\" כך שתתאים לשפת היישום."},
    {"hr",
     L"Lokalizirane datoteke resursa ove aplikacije nije bilo moguće učitati. Ponovno instalirajte ili popravite "
     L"aplikaciju i pokušajte ponovno.",
     L"Ova aplikacija ne podržava trenutačni jezik operacijskog sustava. Iz izbornika Start sustava Windows "
     L"otvorite upravljačku ploču „Regionalne i jezične mogućnosti”. Zatim na kartici Napredno (u sustavu Vista na "
     L"kartici Administrativno) promijenite postavku „Jezik za programe koji ne podržavaju Unicode” tako da "
     L"odgovara jeziku aplikacije."},
    {"hu",
     L"Az alkalmazás honosított erőforrásfájljait nem sikerült betölteni. Telepítse újra vagy javítsa ki az "
     L"alkalmazást, majd próbálja újra.",
     L"Ez az alkalmazás nem támogatja az operációs rendszer jelenlegi nyelvét. Nyissa meg a „Területi és nyelvi "
     L"beállítások” vezérlőpultot a Windows Start menüjéből. Ezután a Speciális lapon (Vista rendszerben a "
     L"Felügyelet lapon) állítsa „A Unicode szabványt nem támogató programok nyelve” beállítást az alkalmazás "
     L"nyelvére."},
    {"it",
     L"Impossibile caricare i file di risorse localizzati di questa applicazione. Reinstallare o ripristinare "
     L"l’applicazione e riprovare.",
     L"Questa applicazione non supporta la lingua attuale del sistema operativo. Aprire il pannello di controllo "
     L"«Opzioni internazionali e della lingua» dal menu Start di Windows. Quindi, nella scheda Avanzate (in Vista, "
     L"la scheda Opzioni di amministrazione), modificare l’impostazione «Lingua per programmi non Unicode» in modo "
     L"che corrisponda alla lingua dell’applicazione."},
    {"ja",
     L"このアプリケーションのローカライズされたリソースファイルを読み込めませんでした。"
     L"アプリケーションを再インストールまたは修復してから、もう一度お試しください。",
     L"このアプリケーションは現在の OS の言語に対応していません。"
     L"Windows のスタートメニューからコントロールパネルの「地域と言語のオプション」を開いてください。"
     L"次に、「詳細設定」タブ（Vista では「管理」タブ）で、"
     L"「Unicode 対応でないプログラムの言語」の設定をアプリケーションの言語に合わせて変更してください。"},
    {"ko",
     L"이 응용 프로그램의 지역화된 리소스 파일을 불러올 수 없습니다. 응용 프로그램을 다시 설치하거나 복구한 후 다시 "
     L"시도하십시오.",
     L"이 응용 프로그램은 현재 운영 체제 언어를 지원하지 않습니다. Windows 시작 메뉴에서 “국가 및 언어 "
     L"옵션” 제어판을 여십시오. 그런 다음 고급 탭(Vista에서는 관리자 옵션 탭)에서 “유니코드를 지원하지 "
     L"않는 프로그램용 언어” 설정을 응용 프로그램의 언어에 맞게 변경하십시오."},
    {"lt",
     L"Nepavyko įkelti lokalizuotų šios programos išteklių failų. Iš naujo įdiekite arba pataisykite programą ir "
     L"bandykite dar kartą.",
     L"Ši programa nepalaiko dabartinės operacinės sistemos kalbos. „Windows“ meniu Pradėti atidarykite valdymo "
     L"skydą „Regiono ir kalbos parinktys“. Tada skirtuke Išsamiau („Vista“ sistemoje – skirtuke Administravimas) "
     L"pakeiskite nuostatą „Unicode nepalaikančių programų kalba“, kad ji atitiktų programos kalbą."},
    {"lv",
     L"Neizdevās ielādēt šīs lietojumprogrammas lokalizētos resursu failus. Lūdzu, pārinstalējiet vai izlabojiet "
     L"lietojumprogrammu un mēģiniet vēlreiz.",
     L"Šī lietojumprogramma neatbalsta pašreizējo operētājsistēmas valodu. Lūdzu, Windows izvēlnē Sākt atveriet "
     L"vadības paneli “Reģionālās un valodas opcijas”. Pēc tam cilnē Papildu (sistēmā Vista – cilnē Administratīvi) "
     L"mainiet iestatījumu “Valoda programmām, kas neatbalsta unikodu”, lai tas atbilstu lietojumprogrammas "
     L"valodai."},
    {"nb",
     L"De lokaliserte ressursfilene for dette programmet kunne ikke lastes inn. Installer programmet på nytt eller "
     L"reparer det, og prøv igjen.",
     L"Dette programmet støtter ikke operativsystemets gjeldende språk. Åpne kontrollpanelet «Innstillinger for "
     L"region og språk» fra Start-menyen i Windows. Gå deretter til fanen Avansert (i Vista fanen Administrativt), "
     L"og endre innstillingen «Språk for programmer som ikke støtter Unicode» slik at den samsvarer med språket i "
     L"programmet."},
    {"nl",
     L"De gelokaliseerde bronbestanden van deze toepassing konden niet worden geladen. Installeer de toepassing "
     L"opnieuw of herstel deze en probeer het nogmaals.",
     L"Deze toepassing ondersteunt de huidige taal van het besturingssysteem niet. Open het configuratiescherm "
     L"“Land- en taalinstellingen” via het menu Start van Windows. Wijzig daarna op het tabblad Geavanceerd (in "
     L"Vista het tabblad Beheer) de instelling “Taal voor programma’s die Unicode niet ondersteunen” in de taal van "
     L"de toepassing."},
    {"pl",
     L"Nie udało się wczytać zlokalizowanych plików zasobów tej aplikacji. Zainstaluj ponownie lub napraw aplikację "
     L"i spróbuj jeszcze raz.",
     L"Ta aplikacja nie obsługuje bieżącego języka systemu operacyjnego. Z menu Start systemu Windows otwórz panel "
     L"sterowania „Opcje regionalne i językowe”. Następnie na karcie Zaawansowane (w systemie Vista na karcie "
     L"Administracyjne) zmień ustawienie „Język dla programów nieobsługujących kodu Unicode” tak, aby odpowiadało "
     L"językowi aplikacji."},
    {"pt_BR",
     L"Não foi possível carregar os arquivos de recursos localizados deste aplicativo. Reinstale ou repare o "
     L"aplicativo e tente novamente.",
     L"Este aplicativo não é compatível com o idioma atual do sistema operacional. Abra o painel de controle "
     L"“Opções regionais e de idioma” no menu Iniciar do Windows. Em seguida, na guia Avançado (no Vista, a guia "
     L"Administrativo), altere a configuração “Idioma para programas não Unicode” para que corresponda ao idioma do "
     L"aplicativo."},
    {"ro",
     L"Fișierele de resurse localizate ale acestei aplicații nu au putut fi încărcate. Reinstalați sau reparați "
     L"aplicația și încercați din nou.",
     L"Această aplicație nu acceptă limba curentă a sistemului de operare. Deschideți panoul de control „Opțiuni "
     L"regionale și lingvistice” din meniul Start al sistemului Windows. Apoi, în fila Complex (în Vista, fila "
     L"Administrativ), modificați setarea „Limba pentru programele non-Unicode” astfel încât să corespundă limbii "
     L"aplicației."},
    {"ru",
     L"Не удалось загрузить локализованные файлы ресурсов этого приложения. Переустановите или восстановите "
     L"приложение и повторите попытку.",
     L"Это приложение не поддерживает текущий язык операционной системы. Откройте панель управления «Язык и "
     L"региональные стандарты» из меню «Пуск» Windows. Затем на вкладке «Дополнительно» (в Vista — на вкладке "
     L"«Администрирование») измените параметр «Язык программ, не поддерживающих Юникод» так, чтобы он совпадал с "
     L"языком приложения."},
    {"sk",
     L"Lokalizované súbory prostriedkov tejto aplikácie sa nepodarilo načítať. Preinštalujte alebo opravte "
     L"aplikáciu a skúste to znova.",
     L"Táto aplikácia nepodporuje aktuálny jazyk operačného systému. Z ponuky Štart systému Windows otvorte "
     L"ovládací panel „Miestne a jazykové nastavenia“. Potom na karte Spresnenie (v systéme Vista na karte Správa) "
     L"zmeňte nastavenie „Jazyk pre programy nepodporujúce kódovanie Unicode“ tak, aby zodpovedalo jazyku "
     L"aplikácie."},
    {"sl",
     L"Lokaliziranih datotek z viri za ta program ni bilo mogoče naložiti. Znova namestite ali popravite program in "
     L"poskusite znova.",
     L"Ta program ne podpira trenutnega jezika operacijskega sistema. V meniju Start sistema Windows odprite "
     L"nadzorno ploščo »Področne in jezikovne možnosti«. Nato na zavihku Dodatno (v sistemu Vista na zavihku "
     L"Skrbniško) spremenite nastavitev »Jezik za programe, ki ne podpirajo Unicode« tako, da se bo ujemala z "
     L"jezikom programa."},
    {"sv",
     L"Det gick inte att läsa in de lokaliserade resursfilerna för det här programmet. Installera om eller reparera "
     L"programmet och försök igen.",
     L"Det här programmet stöder inte operativsystemets aktuella språk. Öppna kontrollpanelen ”Nationella "
     L"inställningar och språkinställningar” från Start-menyn i Windows. Gå sedan till fliken Avancerat (i Vista "
     L"fliken Administration) och ändra inställningen ”Språk för program som inte stöder Unicode” så att den "
     L"stämmer med programmets språk."},
    {"tr",
     L"Bu uygulamanın yerelleştirilmiş kaynak dosyaları yüklenemedi. Lütfen uygulamayı yeniden yükleyin veya onarın "
     L"ve tekrar deneyin.",
     L"Bu uygulama geçerli işletim sistemi dilini desteklemiyor. Lütfen Windows Başlat menüsünden “Bölge ve Dil "
     L"Seçenekleri” denetim masasını açın. Ardından Gelişmiş sekmesinde (Vista’da Yönetimsel sekmesinde) “Unicode "
     L"olmayan programların dili” ayarını uygulamanın diliyle eşleşecek şekilde değiştirin."},
    {"uk",
     L"Не вдалося завантажити локалізовані файли ресурсів цієї програми. Перевстановіть або відновіть програму та "
     L"повторіть спробу.",
     L"Ця програма не підтримує поточну мову операційної системи. Відкрийте панель керування «Мова та регіональні "
     L"стандарти» з меню «Пуск» Windows. Потім на вкладці «Додатково» (у Vista — на вкладці «Адміністрування») "
     L"змініть параметр «Мова для програм, які не підтримують Юнікод» так, щоб він відповідав мові програми."},
    {"zh_Hans", L"无法加载此应用程序的本地化资源文件。请重新安装或修复该应用程序，然后重试。",
     L"此应用程序不支持当前的操作系统语言。请从 Windows 的“开始”菜单打开“区域和语言选项”控制面板，"
     L"然后在“高级”选项卡（在 Vista 中为“管理”选项卡）中，"
     L"将“非 Unicode 程序的语言”设置更改为与应用程序一致的语言。"},
    {"zh_Hant", L"無法載入此應用程式的當地語系化資源檔案。請重新安裝或修復應用程式，然後再試一次。",
     L"此應用程式不支援目前的作業系統語言。請從 Windows 的「開始」功能表開啟「地區及語言選項」控制台，"
     L"然後在「進階」索引標籤（在 Vista 中為「系統管理」索引標籤）中，"
     L"將「非 Unicode 程式的語言」設定變更為與應用程式相同的語言。"},
    {"", kEnglishUnavailable, kEnglishUnsupported},
};
