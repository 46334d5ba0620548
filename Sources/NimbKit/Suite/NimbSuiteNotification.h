#pragma once
// One suite notification as it arrived: its name, the optional text it carries
// (the dock hover's target) and the session-bus connection that sent it. Value type.

#include <QString>

#include <optional>

struct NimbSuiteNotification
{
    QString name{};
    std::optional<QString> object{};
    // The sender's unique bus name (":1.42").
    QString sender{};
};
