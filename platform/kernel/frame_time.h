// How often what the screen shows is brought up to date: once a frame. Views and panes that change
// with every received byte coalesce their updates to one per frame.
#pragma once

constexpr int kFrameMs = 16; // about 60 frames a second
