// The presenter: the front page the window shows, its shown size, scale (with the stretch page),
// offsets, shake and menu offset, the window cells to rescale, the paint step with the overlay
// picture over the image, and the conversions between window and game coordinates.
#pragma once
#include "graphics/page.h"
#include "platform/messages.h"
#include "platform/types.h"
#include "platform/window.h"

namespace quenor {

// Makes `page` the front page (null: none, and the stretch page goes). The first call
// registers the presenter's window hook. A page of the same size as the previous one keeps
// scale, offsets and shown size; another size resets them and repaints everything.
void SetFrontPage(TPage* page);
TPage* GetFrontPage();
// True when `page` is the front page (page_release refuses it).
bool IsFrontPage(const TPage* page);

// Scale factors are 1.0 for unscaled; a factor of 0 or below (or not a number) counts as 1.0.
// A factor other than 1.0 on either axis makes the stretch page of the shown size w x h.
// The offsets go back to 0.
void SetPresentScale(i32 w, i32 h, double sx, double sy);
void SetPresentOffset(i32 x, i32 y);
// Shown size w x h at offsets x, y with the scales of SetPresentScale. The offsets stay in
// force after the scale is applied. Nothing without a front page.
void SetPresentView(i32 x, i32 y, i32 w, i32 h, double sx, double sy);
void SetScreenShake(i32 x, i32 y);
// The height of the menu strip shown over the image in full screen (subtracted from every
// vertical window position); the display-mode code sets it.
void SetMenuOffset(i32 offset);
// Fills the front page with black.
void ClearFrontPage();

// A front-page rectangle that changed (null: the whole page): with a stretch page its window
// cells are flagged for rescaling; the window rectangle is invalidated.
void MarkWindowRect(const TRect* rect);

// The main-window hook: WM_PAINT paints (PaintFrontPage), WM_SETFOCUS repaints everything.
// Always 0: the message goes on to the other hooks.
int PresenterWndHook(WindowId window, u32 msg, u64 wParam, i64 lParam);
// The paint step: rescales the flagged cells into the stretch page and hands the image, where
// it stands and the parts changed since the last paint to the window.
void PaintFrontPage(WindowId window);

// Coordinate conversions (truncated toward zero).
i32 GameToWindowX(i32 x);
i32 GameToWindowY(i32 y);
i32 WindowToGameX(i32 x);
i32 WindowToGameY(i32 y);
i32 IsPointInClient(i32 x, i32 y);
// The part of the front page inside the window when the image is pushed off its top or left.
void GetVisibleFrontRect(TRect* out);

// The presenter's state, for the display-mode code and tests.
struct TPresentState {
  i32 pageWidth = 0, pageHeight = 0;
  i32 shownWidth = 0, shownHeight = 0;
  double scaleX = 1.0, scaleY = 1.0;
  i32 offsetX = 0, offsetY = 0;
  i32 shakeX = 0, shakeY = 0;
  i32 menuOffset = 0;
  TPage* stretchPage = nullptr;
};
TPresentState GetPresentState();
// Whether window cell (row 0..8, column 0..15) waits to be rescaled.
bool IsWindowCellFlagged(int row, int column);

// The picture drawn over the game image at every paint (the window movie): the source fills
// *out (place in window coordinates) and answers true while there is one to draw.
using TPresentOverlaySource = bool (*)(TGameOverlay* out);
void SetPresentOverlaySource(TPresentOverlaySource source);

// The movie-running flag, stored for the display-mode code.
void SetMovieRunningFlag(i32 flag);
i32 GetMovieRunningFlag();

// Tests: back to the state before the first SetFrontPage (the hook stays registered).
void ResetPresenterForTests();

}  // namespace quenor
