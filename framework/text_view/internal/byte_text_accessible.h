// Internal to framework/text_view, not part of its interface: only the wing and its tests include it.
// Accessibility of the byte text view. Every QAbstractScrollArea that implements
// ByteTextCharacters is served as an EditableText object (focusable, multi-line, editable,
// selectable text) with a text interface read through ByteTextCharacters, never the whole text:
// offsets are its character offsets, rectangles and points are in screen coordinates, and the
// text is not offered as the object's value (it may be tens of megabytes). Word and paragraph
// lookups read a bounded window around the offset. Changes are announced by the view itself.
#pragma once

// Registers the interface factory with Qt; safe to call any number of times.
void InstallByteTextAccessibility();
