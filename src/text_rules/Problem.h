#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Why something could not be done, said twice. `message` is the sentence the user reads, in
// Chinese and whole: what a message box shows, and what LastError() returns. `detail` is the part
// of it that comes from below: the system's or the parser's words, the line, the error number,
// without the subject (the file) that the message names. A reader that shows the subject apart
// (the summary table has a column for the file) shows the detail, instead of taking the message
// apart again.
struct Problem
{
    QString message;
    QString detail;

    // A reason not yet tied to a subject: the message is the detail, until a caller that knows the
    // subject (the file) words the message around it.
    static Problem Because(QString reason)
    {
        Problem problem{reason, std::move(reason)};
        return problem;
    }
};

// A value, or the Problem that kept it from being made. Tested as a bool; the value is there only
// when the test is true, the problem only when it is false.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    Result(Problem problem) : m_outcome(std::in_place_index<1>, std::move(problem)) {}

    bool ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Asked of the wrong side, these throw std::bad_variant_access: a fault of the caller.
    T& operator*() & { return std::get<0>(m_outcome); }
    const T& operator*() const& { return std::get<0>(m_outcome); }
    T&& operator*() && { return std::get<0>(std::move(m_outcome)); }
    T* operator->() { return &std::get<0>(m_outcome); }
    const T* operator->() const { return &std::get<0>(m_outcome); }
    const Problem& problem() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, Problem> m_outcome;
};

// Done, or the Problem that kept it from being done.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Problem problem) : m_problem(std::move(problem)) {}

    bool ok() const { return !m_problem; }
    explicit operator bool() const { return ok(); }
    const Problem& problem() const { return m_problem.value(); }

private:
    std::optional<Problem> m_problem;
};
