/*
 * Asks the system hunspell whether its Russian dictionary accepts a word, opening the library with
 * dlopen and resolving its functions by name. The constructor needs both dictionary files and all
 * three symbols; if any is missing, the handle stays null and ok() is false, so callers check ok()
 * before any spell call.
 */
#pragma once
// The peer the dictionary is measured against: Debian's hunspell with its
// Russian dictionary, loaded at run time so that no program links it.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <dlfcn.h>

class HunspellPeer {
  public:
    static constexpr const char* kDir = "/usr/share/hunspell";

    HunspellPeer() {
        const QByteArray aff = QByteArray(kDir) + "/ru_RU.aff";
        const QByteArray dic = QByteArray(kDir) + "/ru_RU.dic";
        if (!QFile::exists(QString::fromUtf8(aff)) || !QFile::exists(QString::fromUtf8(dic)))
            return;
        lib_ = dlopen("libhunspell-1.7.so.0", RTLD_NOW);
        if (!lib_)
            return;
        create_ = reinterpret_cast<Create>(dlsym(lib_, "Hunspell_create"));
        destroy_ = reinterpret_cast<Destroy>(dlsym(lib_, "Hunspell_destroy"));
        spell_ = reinterpret_cast<Spell>(dlsym(lib_, "Hunspell_spell"));
        // A handle is made only when all three functions resolved, so a non-null handle means
        // destroy_ and spell_ are set too.
        if (create_ && destroy_ && spell_)
            handle_ = create_(aff.constData(), dic.constData());
    }
    // Loads the dictionary afresh (for timing the load).
    bool reload() {
        if (!handle_)
            return false;
        // The old handle is freed first; if creating the new one fails, the handle is null and
        // ok() turns false.
        destroy_(handle_);
        const QByteArray aff = QByteArray(kDir) + "/ru_RU.aff";
        const QByteArray dic = QByteArray(kDir) + "/ru_RU.dic";
        handle_ = create_(aff.constData(), dic.constData());
        return handle_ != nullptr;
    }
    ~HunspellPeer() {
        if (handle_)
            destroy_(handle_);
        // The library closes after the handle is destroyed, because destroy_ points into it.
        if (lib_)
            dlclose(lib_);
    }
    HunspellPeer(const HunspellPeer&) = delete;
    HunspellPeer& operator=(const HunspellPeer&) = delete;

    bool ok() const { return handle_ != nullptr; }
    bool spell(const QByteArray& utf8) const { return spell_(handle_, utf8.constData()) != 0; }
    bool spell(const QString& word) const { return spell(word.toUtf8()); }
    // Accepted as written, in lower case, capitalised or in capitals.
    bool spellAnyCase(const QString& word) const {
        // For ЁЛКА this tries ЁЛКА, ёлка, Ёлка and ЁЛКА again; the first accepted spelling ends
        // the checks.
        const QString lower = word.toLower();
        QString capital = lower;
        if (!capital.isEmpty())
            capital[0] = capital[0].toUpper();
        return spell(word) || spell(lower) || spell(capital) || spell(word.toUpper());
    }

  private:
    using Create = void* (*)(const char*, const char*);
    using Destroy = void (*)(void*);
    using Spell = int (*)(void*, const char*);
    void* lib_ = nullptr;
    void* handle_ = nullptr;
    Create create_ = nullptr;
    Destroy destroy_ = nullptr;
    Spell spell_ = nullptr;
};
