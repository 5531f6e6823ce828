<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Qt</source>
        <translation>О Qt</translation>
    </message>
    <message>
        <source>Web site: </source>
        <translation>Веб-сайт: </translation>
    </message>
    <message>
        <source>Info: </source>
        <translation>Информация: </translation>
    </message>
    <message>
        <source>Support: </source>
        <translation>Поддержка: </translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <translation>Все права защищены.</translation>
    </message>
</context>
<context>
    <name>CImportSpace</name>
    <message>
        <source>The session folder (%1) and the temporary folder (%2), on one disk, need about %3 free and have %4</source>
        <translation>Папке сеанса (%1) и временной папке (%2) на одном диске нужно около %3 свободного места, а есть %4</translation>
    </message>
    <message>
        <source>The session folder (%1) needs about %2 free and has %3</source>
        <translation>Папке сеанса (%1) нужно около %2 свободного места, а есть %3</translation>
    </message>
    <message>
        <source>The temporary folder (%1) needs about %2 free and has %3</source>
        <translation>Временной папке (%1) нужно около %2 свободного места, а есть %3</translation>
    </message>
</context>
<context>
    <name>CImportSummary</name>
    <message>
        <source>records of an unknown type</source>
        <translation>записей неизвестного типа</translation>
    </message>
    <message>
        <source>records with too few fields</source>
        <translation>записей со слишком малым числом полей</translation>
    </message>
    <message>
        <source>records with a figure that is not a finite number</source>
        <translation>записей с числом, не являющимся конечным</translation>
    </message>
    <message>
        <source>receipts whose sum is not a positive number</source>
        <translation>чеков с суммой, не являющейся положительным числом</translation>
    </message>
    <message>
        <source>records whose date or time is not valid</source>
        <translation>записей с недопустимой датой или временем</translation>
    </message>
    <message>
        <source>receipts without their opening record in this import</source>
        <translation>чеков без записи об открытии в этой загрузке</translation>
    </message>
    <message>
        <source>item lines without their receipt</source>
        <translation>строк товаров без своего чека</translation>
    </message>
    <message>
        <source>item lines timed before their receipt was opened</source>
        <translation>строк товаров со временем раньше открытия чека</translation>
    </message>
    <message>
        <source>receipts and item lines already in the session</source>
        <translation>чеков и строк товаров, уже имеющихся в сеансе</translation>
    </message>
    <message numerus="yes">
        <source>%n s</source>
        <translation>
            <numerusform>%n с</numerusform>
            <numerusform>%n с</numerusform>
            <numerusform>%n с</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 мин %2 с</translation>
    </message>
    <message>
        <source>%1 of %2 files, about %3 left</source>
        <translation>%1 из %2 файлов, осталось около %3</translation>
    </message>
    <message>
        <source>Imported %1 of %2 files in %3: %4 receipts and %5 item lines added.</source>
        <translation>Загружено файлов: %1 из %2 за %3; добавлено чеков: %4, строк товаров: %5.</translation>
    </message>
    <message>
        <source>No export files found in %1. Choose the folder the point-of-sale software exports to.</source>
        <translation>В папке %1 не найдено файлов выгрузки. Выберите папку, в которую выгружает данные кассовая программа.</translation>
    </message>
    <message>
        <source>None of the %1 export files could be loaded; nothing was imported.</source>
        <translation>Ни один из файлов выгрузки (%1) не удалось загрузить; ничего не загружено.</translation>
    </message>
    <message>
        <source>The import was cancelled: nothing from it was kept.</source>
        <translation>Загрузка отменена: ничего из неё не сохранено.</translation>
    </message>
    <message>
        <source>The session is being imported by another program. Try again when that import has ended.</source>
        <translation>В этот сеанс сейчас загружает данные другая программа. Повторите попытку, когда та загрузка завершится.</translation>
    </message>
    <message>
        <source>The import could not start: %1. Check that the session folder is writable and that its disk has free space, then try again.</source>
        <translation>Загрузка не началась: %1. Проверьте, что в папку сеанса можно записывать и что на её диске есть свободное место, и повторите попытку.</translation>
    </message>
    <message>
        <source>Import refused: not enough free disk space. %1. Nothing was written; free some space (or set TMPDIR to a folder on a larger disk for the temporary files), then try again.</source>
        <translation>Загрузка отклонена: недостаточно свободного места на диске. %1. Ничего не записано; освободите место (или укажите в TMPDIR папку на диске побольше для временных файлов) и повторите попытку.</translation>
    </message>
    <message>
        <source>The session's database could not be opened for the import. Check that the session folder is writable, then try again.</source>
        <translation>Не удалось открыть базу данных сеанса для загрузки. Проверьте, что в папку сеанса можно записывать, и повторите попытку.</translation>
    </message>
    <message>
        <source>The imported data could not be processed: nothing from this import was kept. The details are in the log: the program&apos;s debug.log, or the warnings above on the command line.</source>
        <translation>Загруженные данные не удалось обработать: ничего из этой загрузки не сохранено. Подробности в журнале: debug.log программы или, в командной строке, предупреждения выше.</translation>
    </message>
    <message>
        <source>The data was imported, but the session's import counter could not be saved. Check that the session folder is writable, then import again.</source>
        <translation>Данные загружены, но не удалось сохранить счётчик загрузок сеанса. Проверьте, что в папку сеанса можно записывать, и загрузите снова.</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) failed to load and are not in the session: %1</source>
        <translation>
            <numerusform>%n файл не загружен и отсутствует в сеансе: %1</numerusform>
            <numerusform>%n файла не загружены и отсутствуют в сеансе: %1</numerusform>
            <numerusform>%n файлов не загружены и отсутствуют в сеансе: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 records left out:</source>
        <translation>Пропущено записей: %1:</translation>
    </message>
    <message>
        <source>No usable records in: %1</source>
        <translation>Нет пригодных записей в: %1</translation>
    </message>
    <message>
        <source>Not in Windows-1251: %1</source>
        <translation>Не в кодировке Windows-1251: %1</translation>
    </message>
    <message>
        <source>Receipts dated far outside the other dates (check the tills' clocks): %1</source>
        <translation>Чеки с датами далеко за пределами остальных (проверьте часы касс): %1</translation>
    </message>
    <message>
        <source>records on a line too long to read (over 5000 characters)</source>
        <translation>записей в слишком длинной строке (более 5000 символов)</translation>
    </message>
    <message>
        <source>Import refused: the session&apos;s database is empty or damaged. Nothing was written to it; restore the session folder from a backup, or import into a new session.</source>
        <translation>Загрузка отклонена: база данных сеанса пуста или повреждена. В неё ничего не записано; восстановите папку сеанса из резервной копии или загрузите данные в новый сеанс.</translation>
    </message>
    <message>
        <source>%1: its name is not valid in the file system&apos;s encoding; rename it</source>
        <translation>%1: имя недопустимо в кодировке файловой системы; переименуйте файл</translation>
    </message>
    <message>
        <source>%1: the file could not be opened</source>
        <translation>%1: файл не удалось открыть</translation>
    </message>
    <message>
        <source>%1: a subfolder; only the files of the chosen folder are read</source>
        <translation>%1: вложенная папка; читаются только файлы выбранной папки</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) or folder(s) not read, so not in the session:</source>
        <translation>
            <numerusform>%n файл или папка не прочитаны и отсутствуют в сеансе:</numerusform>
            <numerusform>%n файла или папки не прочитаны и отсутствуют в сеансе:</numerusform>
            <numerusform>%n файлов или папок не прочитаны и отсутствуют в сеансе:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CMarlekSource</name>
    <message>
        <source>Pre-import phase...</source>
        <translation>Фаза пре-импорта...</translation>
    </message>
    <message>
        <source>Pre-import done.</source>
        <translation>Пре-импорт завершен.</translation>
    </message>
    <message>
        <source>Processing raw data...</source>
        <translation>Обработка данных...</translation>
    </message>
    <message>
        <source>Post-import phase...</source>
        <translation>Фаза пост-импорта...</translation>
    </message>
    <message>
        <source>Post-import done.</source>
        <translation>Пост-импорт заврешен.</translation>
    </message>
    <message>
        <source>Processing phase</source>
        <translation>Фаза обработки</translation>
    </message>
    <message>
        <source>Service phase...</source>
        <translation>Сервисная фаза...</translation>
    </message>
    <message>
        <source>Calendar phase...</source>
        <translation>Фаза обработки календаря...</translation>
    </message>
</context>
<context>
    <name>CNewSessionDialog</name>
    <message>
        <source>New session</source>
        <translation>Новая сессия</translation>
    </message>
    <message>
        <source>On this computer</source>
        <translation>На этом компьютере</translation>
    </message>
    <message>
        <source>Shared on a server</source>
        <translation>Общая, на сервере</translation>
    </message>
    <message>
        <source>host=db.example dbname=chain sslmode=verify-full, or a service name</source>
        <translation>host=db.example dbname=chain sslmode=verify-full или имя службы</translation>
    </message>
    <message>
        <source>Read servers, one a line (optional)</source>
        <translation>Серверы чтения, по одному в строке (необязательно)</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Сервер:</translation>
    </message>
    <message>
        <source>Read servers:</source>
        <translation>Серверы чтения:</translation>
    </message>
    <message>
        <source>Schema:</source>
        <translation>Схема:</translation>
    </message>
    <message>
        <source>No password is kept: the program finds it in the password file (~/.pgpass) or a service file, or asks for it.</source>
        <translation>Пароль нигде не хранится: программа берёт его из файла паролей (~/.pgpass) или файла служб либо спрашивает.</translation>
    </message>
    <message>
        <source>Please specify a name for new session:</source>
        <translation>Укажите имя новой сессии:</translation>
    </message>
    <message>
        <source>The server “%1” can't be used: %2.</source>
        <translation>Сервер «%1» использовать нельзя: %2.</translation>
    </message>
    <message>
        <source>The schema name takes lower-case letters, digits and underscores, at most 48, starting with a letter.</source>
        <translation>Имя схемы состоит из строчных латинских букв, цифр и знаков подчёркивания (не более 48) и начинается с буквы.</translation>
    </message>
</context>
<context>
    <name>CPageWorkbook</name>
    <message>
        <source>can&apos;t write %1: the workbook could not be started</source>
        <translation>не удалось записать %1: книгу не удалось начать</translation>
    </message>
    <message>
        <source>can&apos;t write %1: %2</source>
        <translation>не удалось записать %1: %2</translation>
    </message>
</context>
<context>
    <name>CYvCache</name>
    <message>
        <source>figures up to the import of %1</source>
        <translation>данные на момент импорта %1</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>импортов ещё не было</translation>
    </message>
    <message>
        <source>The server %1 stopped answering (%2). The pages show what they read before; check the network or ask the server's administrator, then launch the session again.</source>
        <translation>Сервер %1 перестал отвечать (%2). Страницы показывают прочитанное ранее; проверьте сеть или обратитесь к администратору сервера, затем запустите сессию снова.</translation>
    </message>
</context>
<context>
    <name>MainDialog</name>
    <message>
        <source>Shared · %1</source>
        <translation>Общая · %1</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>The server %1 asks for your password:</source>
        <translation>Сервер %1 запрашивает ваш пароль:</translation>
    </message>
    <message>
        <source>Only the session's folder on this computer is removed: its data stays on the server %1 for the other managers.</source>
        <translation>Удаляется только папка сессии на этом компьютере: её данные остаются на сервере %1 для других менеджеров.</translation>
    </message>
    <message>
        <source>The session's data on its server can't be read: %1.</source>
        <translation>Данные сессии на её сервере прочитать нельзя: %1.</translation>
    </message>
    <message>
        <source>Adds two seconds after each file but the last.</source>
        <translation>Добавляет две секунды после каждого файла, кроме последнего.</translation>
    </message>
    <message>
        <source>Files load without waiting.</source>
        <translation>Файлы загружаются без ожидания.</translation>
    </message>
    <message>
        <source>Adds about %1 to an import of the %2 files in %3.</source>
        <translation>Добавляет около %1 к загрузке %2 файлов из %3.</translation>
    </message>
    <message>
        <source>The %1 files in %2 load without waiting (the pause would add about %3).</source>
        <translation>%1 файлов из %2 загружаются без ожидания (пауза добавила бы около %3).</translation>
    </message>
    <message>
        <source>Pause between imported files</source>
        <translation>Пауза между загружаемыми файлами</translation>
    </message>
    <message>
        <source>Waits two seconds after each imported file, so that every file gets an import time of its own. The import statistics are exact either way; switch it off to import large folders quickly.</source>
        <translation>Ждать две секунды после каждого загруженного файла, чтобы у каждого файла было своё время загрузки. Статистика загрузки точна в любом случае; отключите, чтобы быстро загружать большие папки.</translation>
    </message>
    <message>
        <source>Save data as CSV</source>
        <translation>Сохранить данные в CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>The data was not saved: %1.
Nothing at %2 was changed. Free some space on the disk, or choose another folder or file name, and save again.</source>
        <translation>Данные не сохранены: %1.
Файл %2 не изменён. Освободите место на диске или выберите другую папку или другое имя файла и сохраните снова.</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Печать...</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Хранилище</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Sessions</source>
        <translation>Сессии</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Import data</source>
        <translation>Импорт данных</translation>
    </message>
    <message>
        <source>Import directory with reports</source>
        <translation>Импортировать каталог с отчетами</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Start working</source>
        <translation>Начало работы</translation>
    </message>
    <message>
        <source>Launch analysis</source>
        <translation>Запустить анализ</translation>
    </message>
    <message>
        <source>Start working with selected session</source>
        <translation>Начать работу с выбранной сессией</translation>
    </message>
    <message>
        <source>Welcome to</source>
        <translation>Добро пожаловать в</translation>
    </message>
    <message>
        <source>Continue previous session</source>
        <translation>Продолжить предыдущую сессию</translation>
    </message>
    <message>
        <source>Work with current data, without changing the parameters</source>
        <translation>Работать с текущими данными, не меняя параметров</translation>
    </message>
    <message>
        <source>New or alternated session</source>
        <translation>Новая или измененная сессия</translation>
    </message>
    <message>
        <source>Start a new analysis, or change previous data</source>
        <translation>Начать новый анализ или изменить прежние данные</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>New session</source>
        <translation>Новая сессия</translation>
    </message>
    <message>
        <source>Please specify a name for new session:</source>
        <translation>Укажите имя новой сессии:</translation>
    </message>
    <message>
        <source>Delete session %1?</source>
        <translation>Удалить сессию %1?</translation>
    </message>
    <message>
        <source>An import is still running. Cancel it and close?</source>
        <translation>Импорт еще выполняется. Прервать его и закрыть окно?</translation>
    </message>
    <message>
        <source>Can&apos;t open session!</source>
        <translation>Не удается открыть сессию!</translation>
    </message>
    <message>
        <source>No sessions yet — Create one, then import a folder of export files</source>
        <translation>Сессий пока нет — создайте сессию, затем импортируйте папку с файлами выгрузки</translation>
    </message>
    <message>
        <source>Open “%1” where you left off</source>
        <translation>Открыть «%1» там, где вы остановились</translation>
    </message>
    <message>
        <source>No data imported yet</source>
        <translation>Данные ещё не импортированы</translation>
    </message>
    <message>
        <source>Receipts: %1 · Stores: %2</source>
        <translation>Чеков: %1 · Магазинов: %2</translation>
    </message>
    <message>
        <source>Last import: %1</source>
        <translation>Последний импорт: %1</translation>
    </message>
    <message>
        <source>Can&apos;t create session “%1”.</source>
        <translation>Не удалось создать сессию «%1».</translation>
    </message>
    <message>
        <source>The store folder %1 is a file. Choose another store folder in Settings.</source>
        <translation>Папка хранилища %1 является файлом. Выберите другую папку хранилища в настройках.</translation>
    </message>
    <message>
        <source>The store folder %1 can&apos;t be created. Choose another store folder in Settings.</source>
        <translation>Не удалось создать папку хранилища %1. Выберите другую папку хранилища в настройках.</translation>
    </message>
    <message>
        <source>The store folder %1 is read-only. Choose another store folder in Settings.</source>
        <translation>Папка хранилища %1 доступна только для чтения. Выберите другую папку хранилища в настройках.</translation>
    </message>
    <message>
        <source>Writing into the store folder %1 failed. Check that the disk has free space.</source>
        <translation>Не удалось записать в папку хранилища %1. Проверьте, есть ли свободное место на диске.</translation>
    </message>
    <message>
        <source>The session in %1 is incomplete or damaged, or it was written with another key.</source>
        <translation>Сессия в %1 неполна или повреждена либо записана с другим ключом.</translation>
    </message>
    <message>
        <source>The report pages can&apos;t be loaded.</source>
        <translation>Не удалось загрузить страницы отчётов.</translation>
    </message>
    <message>
        <source>Check that common.pkg and web.pkg are in %1, or reinstall the program.</source>
        <translation>Проверьте, что файлы common.pkg и web.pkg находятся в %1, или переустановите программу.</translation>
    </message>
    <message>
        <source>Workbook</source>
        <translation>Книга</translation>
    </message>
    <message>
        <source>Save the data of every table and chart of this page as one Excel workbook</source>
        <translation>Сохранить данные всех таблиц и графиков этой страницы в одну книгу Excel</translation>
    </message>
    <message>
        <source>This page has no table or chart to save.</source>
        <translation>На этой странице нет таблиц и графиков для сохранения.</translation>
    </message>
    <message>
        <source>Save the page as a workbook</source>
        <translation>Сохранить страницу как книгу Excel</translation>
    </message>
    <message>
        <source>Excel workbooks (*.xlsx)</source>
        <translation>Книги Excel (*.xlsx)</translation>
    </message>
    <message>
        <source>Can&apos;t save the workbook: %1.
Choose another folder or file name.</source>
        <translation>Не удалось сохранить книгу: %1.
Выберите другую папку или имя файла.</translation>
    </message>
</context>
<context>
    <name>yvWebPage</name>
    <message>
        <source>This page could not load %1 from the content packages, so it may be incomplete or empty. The packages are missing or damaged: reinstall the program.</source>
        <translation>Странице не удалось загрузить %1 из пакетов содержимого, поэтому она может быть неполной или пустой. Пакеты отсутствуют или повреждены: переустановите программу.</translation>
    </message>
</context>
</TS>
