import { useUIStore } from '../uiState/uiStore.js';

/**
 * The answer to the question about an unsaved Nuvio home layout: with `save`
 * the layout is saved first, and a failing save leaves the user where the
 * layout is (`proceed` does not run); otherwise the changes are dropped.
 */
export async function answerUnsavedLayout(save, proceed) {
  if (save) {
    try {
      await useUIStore.getState().nuvioTabSaveFn?.();
    } catch {
      return false;
    }
  }
  useUIStore.setState({ nuvioHasUnsavedHomeLayout: false });
  proceed();
  return true;
}
