<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>Cli</name>
    <message>
        <source>usage: norvelk-check --kind KIND [--json] [--paragraphs] [--places] [--annotate DIR] FILE...
       norvelk-check --version

Checks each DOCX or PDF FILE as the window does and prints its remarks.
</source>
        <translation>Использование: norvelk-check --kind KIND [--json] [--paragraphs] [--places] [--annotate ПАПКА] ФАЙЛ...
               norvelk-check --version

Проверяет каждый ФАЙЛ DOCX или PDF так же, как окно программы, и выводит его замечания.
</translation>
    </message>
    <message>
        <source>  --json        one JSON array with an object per file
  --paragraphs  also print the reader&apos;s paragraph list as FLAGS&lt;TAB&gt;TEXT
  --places      print each remark&apos;s places under it, one an indented line
</source>
        <translation>  --json        один массив JSON, в нём по объекту на каждый файл
  --paragraphs  вывести также список абзацев документа в виде FLAGS&lt;TAB&gt;TEXT
  --places      под каждым замечанием вывести его места, по одному в строке с отступом
</translation>
    </message>
    <message>
        <source>  --annotate DIR  also write DIR/NAME-замечания.docx or .pdf, a copy of each checked
                  file with the remarks as Word comments or PDF annotations
</source>
        <translation>  --annotate ПАПКА  записать также ПАПКА/ИМЯ-замечания.docx или .pdf — копию каждого
                  проверенного файла с замечаниями в виде примечаний Word или аннотаций PDF
</translation>
    </message>
    <message>
        <source>
Exit status: 0 no remark, 1 remarks, 2 a message instead of remarks,
3 wrong usage; with several files the highest.
</source>
        <translation>
Код возврата: 0 — замечаний нет, 1 — есть замечания, 2 — сообщение вместо замечаний,
3 — неверный вызов; для нескольких файлов — наибольший из них.
</translation>
    </message>
    <message>
        <source>--kind needs a value</source>
        <translation>для --kind нужно значение</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>--annotate needs a folder</source>
        <translation>для --annotate нужна папка</translation>
    </message>
    <message>
        <source>--kind is required</source>
        <translation>параметр --kind обязателен</translation>
    </message>
    <message>
        <source>unknown kind %1</source>
        <translation>неизвестный вид работы %1</translation>
    </message>
    <message>
        <source>no file given</source>
        <translation>не указан ни один файл</translation>
    </message>
</context>
</TS>
