/*
 * Builds menu description records; each factory sets the fields its kind uses and leaves the
 * others at their defaults. The language submenu is composed from the same factories, with
 * callables that read the language when they are evaluated and apply a choice before reporting it
 * to the caller.
 */
#include "NimbMenuElement.h"

#include "NimbText.h"

NimbMenuElement NimbMenuElement::item(TextFn title, QString keyEquivalent, Qt::KeyboardModifiers modifiers,
                                      ActionFn action, FlagFn isEnabled, FlagFn isHidden,
                                      bool skipWhenEditingText)
{
    NimbMenuElement e;
    e.kind = Kind::Item;
    e.title = std::move(title);
    e.keyEquivalent = std::move(keyEquivalent);
    e.modifiers = modifiers;
    e.action = std::move(action);
    e.isEnabled = std::move(isEnabled);
    e.isHidden = std::move(isHidden);
    e.skipWhenEditingText = skipWhenEditingText;
    return e;
}

NimbMenuElement NimbMenuElement::divider(FlagFn isHidden)
{
    NimbMenuElement e;
    e.kind = Kind::Divider;
    e.isHidden = std::move(isHidden);
    return e;
}

NimbMenuElement NimbMenuElement::submenu(TextFn title, ElementsFn items)
{
    NimbMenuElement e;
    e.kind = Kind::Submenu;
    e.title = std::move(title);
    e.items = std::move(items);
    return e;
}

QString NimbMenuElement::checkMarkPrefix()
{
    return QStringLiteral("\u2713 ");
}

NimbMenuElement NimbMenuElement::languageSubmenu(std::function<NimbLanguage()> current,
                                                 std::function<void(NimbLanguage)> onSelect)
{
    // The language is asked for at each evaluation, not captured. current is called without a
    // test, so it must hold a callable; onSelect may be empty.
    auto title = [current] { return nimbText(QStringLiteral("Language"), QStringLiteral("Dil"), current()); };
    auto items = [current, onSelect]() {
        // Captured once per opening: the titles describe this moment.
        const NimbLanguage now = current();
        const NimbLanguage system = NimbLanguage::systemResolved();
        const bool following = NimbLanguage::isFollowingSystem();

        QList<NimbMenuElement> list;
        const QString systemTitle = (following ? checkMarkPrefix() : QString())
            + nimbText(QStringLiteral("System Language"), QStringLiteral("Sistem Dili"), now)
            + QStringLiteral(" (") + system.nativeName() + QStringLiteral(")");
        list.append(item([systemTitle] { return systemTitle; }, QString(), Qt::NoModifier, [onSelect] {
            // The system language is resolved again once the change is applied, since the value
            // read when the list was built may be out of date by then.
            NimbLanguage::applyFollowSystem([onSelect] {
                if (onSelect)
                    onSelect(NimbLanguage::systemResolved());
            });
        }));
        list.append(divider());
        for (const NimbLanguage language : NimbLanguage::sortedCases()) {
            // The test of following keeps the mark unique: while following a system set to
            // Turkish, the Turkish entry equals the current language but stays unmarked, and only
            // the system entry carries the mark.
            const QString entryTitle =
                (!following && language == now ? checkMarkPrefix() : QString()) + language.displayName();
            list.append(item([entryTitle] { return entryTitle; }, QString(), Qt::NoModifier, [language, onSelect] {
                // The language is set before onSelect runs, so keep this order for handlers that
                // read the current language.
                NimbLanguage::setCurrent(language);
                if (onSelect)
                    onSelect(language);
            }));
        }
        return list;
    };
    return submenu(std::move(title), std::move(items));
}

NimbCustomMenu NimbCustomMenu::fixed(const QString &title, QList<NimbMenuElement> elements)
{
    // The lambda holds its own copy of the title, so the menu does not depend on the caller's
    // string staying alive.
    return NimbCustomMenu{[title] { return title; }, std::move(elements)};
}
