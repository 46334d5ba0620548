/*
 * Presents the system entry, a divider and the sorted languages as one flat list, and turns a
 * picked row into a stored preference and a selected() signal. Titles and check marks are computed
 * on request from m_language and m_isFollowingSystem, so a change to either ends in refreshRows().
 * choose() changes only the flag here; m_language moves through setLanguageCode().
 */
#include "NimbLanguagePickerModel.h"

#include "NimbText.h"

#include <algorithm>

namespace {
// Rows 0 and 1 are the system entry and the divider, so a language's place in m_sorted is its row
// less 2.
constexpr int firstLanguageRow = 2;
}

NimbLanguagePickerModel::NimbLanguagePickerModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_language(NimbLanguage::current())
    , m_isFollowingSystem(NimbLanguage::isFollowingSystem())
    , m_sorted(NimbLanguage::sortedCases())
{ }

void NimbLanguagePickerModel::setLanguageCode(const QString &code)
{
    const auto language = NimbLanguage::fromRawValue(code);
    // A code that names no language is ignored and the current one stays.
    if (!language || *language == m_language)
        return;
    m_language = *language;
    emit languageChanged();
    emit chosenRowChanged();
    // All rows are refreshed, as the system entry's title is worded in m_language and the check
    // mark may move.
    refreshRows();
}

int NimbLanguagePickerModel::chosenRow() const
{
    if (m_isFollowingSystem)
        return 0;
    // Relies on m_language being in m_sorted: index 2 gives row 4, while a missing language would
    // give -1 and so the divider's row.
    return firstLanguageRow + int(m_sorted.indexOf(m_language));
}

QString NimbLanguagePickerModel::titleText() const
{
    return nimbText(QStringLiteral("Language"), QStringLiteral("Dil"), m_language);
}

int NimbLanguagePickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : firstLanguageRow + int(m_sorted.size());
}

QVariant NimbLanguagePickerModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // This check also keeps the at() call further down within m_sorted.
    if (!index.isValid() || row < 0 || row >= rowCount())
        return {};
    if (row == 0) {
        switch (role) {
        case TitleRole:
        case Qt::DisplayRole:
            return nimbText(QStringLiteral("System Language"), QStringLiteral("Sistem Dili"), m_language)
                + QStringLiteral(" (") + NimbLanguage::systemResolved().nativeName() + QLatin1Char(')');
        case CodeRole:
            return QStringLiteral("system");
        case IsDividerRole:
            return false;
        case IsSystemRole:
            return true;
        case IsCheckedRole:
            return m_isFollowingSystem;
        }
        return {};
    }
    if (row == 1) {
        switch (role) {
        case IsDividerRole:
            return true;
        case TitleRole:
        case CodeRole:
        case Qt::DisplayRole:
            return QString();
        case IsSystemRole:
        case IsCheckedRole:
            return false;
        }
        return {};
    }
    const NimbLanguage language = m_sorted.at(row - firstLanguageRow);
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole:
        return language.displayName();
    case CodeRole:
        return language.rawValue();
    case IsDividerRole:
    case IsSystemRole:
        return false;
    case IsCheckedRole:
        // While the system is followed no language row is checked, not even the one equal to
        // m_language, so the system entry holds the only mark.
        return !m_isFollowingSystem && language == m_language;
    }
    return {};
}

QHash<int, QByteArray> NimbLanguagePickerModel::roleNames() const
{
    return { { TitleRole, "title" }, { CodeRole, "code" }, { IsDividerRole, "isDivider" }, { IsSystemRole, "isSystem" },
        { IsCheckedRole, "isChecked" } };
}

void NimbLanguagePickerModel::syncFromDefaults()
{
    setFollowingSystem(NimbLanguage::isFollowingSystem());
}

void NimbLanguagePickerModel::choose(int row)
{
    if (row == 0) {
        // The flag is set before the callback can run, so a handler of selected() already finds
        // chosenRow at 0.
        setFollowingSystem(true);
        NimbLanguage::applyFollowSystem([this] { emit selected(NimbLanguage::systemResolved().rawValue()); });
        return;
    }
    if (row < firstLanguageRow || row >= rowCount())
        return;
    const NimbLanguage language = m_sorted.at(row - firstLanguageRow);
    NimbLanguage::setCurrent(language);
    setFollowingSystem(false);
    emit selected(language.rawValue());
}

int NimbLanguagePickerModel::steppedRow(int row, int delta) const
{
    int next = std::clamp(row + delta, 0, rowCount() - 1);
    // Stepping up from row 2 lands on 1 and goes on to 0; stepping down from 0 lands on 1 and goes
    // on to 2.
    if (next == firstLanguageRow - 1)
        next = delta < 0 ? 0 : firstLanguageRow;
    return next;
}

void NimbLanguagePickerModel::setFollowingSystem(bool value)
{
    if (m_isFollowingSystem == value)
        return;
    m_isFollowingSystem = value;
    emit isFollowingSystemChanged();
    emit chosenRowChanged();
    refreshRows();
}

void NimbLanguagePickerModel::refreshRows()
{
    // No role list is passed, which Qt takes to mean that all roles changed.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}
