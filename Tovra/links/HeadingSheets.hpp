// HeadingSheets.hpp - the models of Tools ▸ Rename Heading… and Tools ▸ Extract Section…: what
// each sheet asks the page, what its summary and table say of a plan, when its button may be
// pressed, and how a confirmed plan is carried out.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "links/PlanSheet.hpp"
#include "web/PageKind.hpp"

namespace tovra {

/// Main thread only.
class HeadingRenameSheet final : public PlanSheet<HeadingRenamePlan> {
public:
    /// The heading at `from` (as the page counts) reads `text`; the field starts with it.
    static std::shared_ptr<HeadingRenameSheet> create(PlanSheetPorts ports, std::int64_t from, std::string text);

    const std::string& original() const noexcept { return original_; }
    bool actionEnabled() const override;
    unsigned rowCount() const override;
    std::optional<SheetRow> row(unsigned position) const override;

protected:
    ToPageKind job() const override { return PageKind::headingPlan; }
    nlohmann::json extra(const DocumentCheckSnapshot& snapshot) const override;
    std::string message(const HeadingRenamePlan& plan) const override;
    bool applicable(const HeadingRenamePlan& plan) const override { return !plan.invalid && !plan.conflict; }
    void carryOut(const HeadingRenamePlan& plan, const DocumentCheckSnapshot& snapshot,
                  std::function<void(std::exception_ptr)> done) override;

private:
    HeadingRenameSheet(PlanSheetPorts ports, std::int64_t from, std::string text);

    std::int64_t from_;
    std::string original_;
};

/// Main thread only.
class SectionExtractSheet final : public PlanSheet<SectionExtractPlan> {
public:
    /// The section of the heading at `from` reading `heading`; the field starts with `name`.
    static std::shared_ptr<SectionExtractSheet> create(PlanSheetPorts ports, std::int64_t from, std::string heading,
                                                       std::string name);

    const std::string& heading() const noexcept { return heading_; }
    /// Where the field's text puts the new file, as the page is sent it.
    std::string destination(const DocumentCheckSnapshot& snapshot) const;
    /// Why the plan's destination cannot take the new file; none when it can.
    std::optional<std::string> pathProblem() const;
    /// The folder the save dialog starts in: the current document's.
    std::optional<std::filesystem::path> currentFolder() const;
    /// The dialog chose `file`: the field names it (relative below the current document's
    /// folder) and a new plan follows.
    void chose(const std::filesystem::path& file);
    /// The field's text for `file`.
    std::string fieldText(const std::filesystem::path& file) const;

    bool actionEnabled() const override;
    unsigned rowCount() const override;
    std::optional<SheetRow> row(unsigned position) const override;

    /// The bytes of the new file: `text` in UTF-8 without a byte-order mark, CR LF line ends
    /// when `crlf`.
    static std::string fileBytes(const std::string& text, bool crlf);

protected:
    ToPageKind job() const override { return PageKind::sectionPlan; }
    nlohmann::json extra(const DocumentCheckSnapshot& snapshot) const override;
    std::string message(const SectionExtractPlan& plan) const override;
    bool applicable(const SectionExtractPlan& plan) const override;
    void carryOut(const SectionExtractPlan& plan, const DocumentCheckSnapshot& snapshot,
                  std::function<void(std::exception_ptr)> done) override;

private:
    SectionExtractSheet(PlanSheetPorts ports, std::int64_t from, std::string heading, std::string name);

    std::int64_t from_;
    std::string heading_;
};

}  // namespace tovra
