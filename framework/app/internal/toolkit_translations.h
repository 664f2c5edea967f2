// Internal to framework/app, not part of its interface: only the wing and its tests include it.
// The toolkit's own texts (file dialogs, standard buttons, context menus) in the window's
// language.
#pragma once

namespace framework {

// Loads the toolkit's Chinese (PRC) translations into the running application and makes Chinese
// the default locale, so that what the toolkit draws matches the program's own texts. Returns
// false, and changes nothing, when the translations are not installed: the toolkit then keeps
// its English texts. Call after the application object exists; a second call for the same
// application loads nothing more.
bool LoadToolkitTranslations();

} // namespace framework
