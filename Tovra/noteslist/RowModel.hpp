// RowModel.hpp - a list model of numbered rows whose items are made only when a view asks for
// them: a list of 20,000 notes costs no object per row until the row is on screen.
#pragma once

#include <cstddef>

typedef struct _GListModel GListModel;
typedef struct _GObject GObject;

namespace tovra {

/// Owns one GListModel; main thread only. Items are plain GObjects that carry their row number.
class RowModel {
public:
    RowModel();
    ~RowModel();
    RowModel(const RowModel&) = delete;
    RowModel& operator=(const RowModel&) = delete;

    /// The model (not a new reference).
    GListModel* model() const noexcept { return model_; }
    std::size_t size() const noexcept;
    /// Replaces every row: views bind all rows again, keeping the widgets of the first `count`.
    void reset(std::size_t count);
    /// Replaces the `removed` rows from `first` by `added` new ones: views bind only those again,
    /// and the items of the rows after them carry their new numbers.
    void splice(std::size_t first, std::size_t removed, std::size_t added);
    /// The row number of an item of this model.
    static std::size_t rowOf(GObject* item);

private:
    GListModel* model_;
};

}  // namespace tovra
