#pragma once

#include "foundation/Date.h"

#include <QString>

#include <optional>

namespace quelvar {

// Where the work trigger stands.
class WorkPhase {
public:
    enum class Kind {
        grace, // work stopped a short while ago; the machine stays awake until the grace ends
        off, // no source is enabled
        waiting, // sources are enabled and no recent work was seen
        working, // work was seen at the latest poll
    };

    static WorkPhase grace(Date until) { return WorkPhase(Kind::grace, until); }
    static WorkPhase off() { return WorkPhase(Kind::off, std::nullopt); }
    static WorkPhase waiting() { return WorkPhase(Kind::waiting, std::nullopt); }
    static WorkPhase working() { return WorkPhase(Kind::working, std::nullopt); }

    Kind kind() const { return m_kind; }
    // The moment the grace period ends; absent in the other phases.
    std::optional<Date> graceUntil() const { return m_graceUntil; }

    // For logs and test output: "working", "grace(until: <ISO date>)".
    QString description() const;

    bool operator==(const WorkPhase&) const = default;

private:
    WorkPhase(Kind kind, std::optional<Date> graceUntil)
        : m_kind(kind)
        , m_graceUntil(graceUntil)
    {
    }

    Kind m_kind;
    std::optional<Date> m_graceUntil;
};

} // namespace quelvar
