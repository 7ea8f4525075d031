// WidgetPicture.hpp - what a shown widget draws, rendered as GTK renders it, for tests that look
// at it or leave it beside themselves as a PNG.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>

#include "testing/MainLoop.hpp"

namespace tovra::test {

/// What `widget` draws now, by its own renderer; null when it still had nothing to draw after
/// `frames` tries. The caller unrefs the texture.
inline GdkTexture* widgetTexture(GtkWidget* widget, int frames = 20) {
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GskRenderNode* node = nullptr;
    // A widget between two frames may have nothing to draw yet.
    for (int tries = 0; !node && tries < frames; ++tries) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
        node = gtk_snapshot_free_to_node(snapshot);
        if (!node) pumpFor(std::chrono::milliseconds(10));
    }
    g_object_unref(paintable);
    if (!node) return nullptr;
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, nullptr);
    gsk_render_node_unref(node);
    return texture;
}

/// Draws `widget` into the PNG `file`; the test fails where nothing was drawn or saved.
inline void saveWidgetPng(GtkWidget* widget, const std::filesystem::path& file) {
    GdkTexture* texture = widgetTexture(widget);
    ASSERT_TRUE(texture) << file;
    EXPECT_TRUE(gdk_texture_save_to_png(texture, file.c_str())) << file;
    g_object_unref(texture);
}

}  // namespace tovra::test
