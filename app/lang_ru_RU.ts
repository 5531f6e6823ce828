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
    <name>MainDialog</name>
    <message>
        <source>Save data as CSV</source>
        <translation>Сохранить данные в CSV</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>Файлы CSV (*.csv);;Все файлы (*)</translation>
    </message>
    <message>
        <source>Can&apos;t save %1: %2.
Choose another folder or file name.</source>
        <translation>Не удалось сохранить %1: %2.
Выберите другую папку или другое имя файла.</translation>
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
</context>
<context>
    <name>yvWebPage</name>
    <message>
        <source>This page could not load %1 from the content packages, so it may be incomplete or empty. The packages are missing or damaged: reinstall the program.</source>
        <translation>Странице не удалось загрузить %1 из пакетов содержимого, поэтому она может быть неполной или пустой. Пакеты отсутствуют или повреждены: переустановите программу.</translation>
    </message>
</context>
</TS>
