import { useUIStore } from '../../uiState/uiStore.js';
import { PersonView } from '../details/index.js';

/**
 * A cast member on the Stremio page: a credit opens as the page's catalogue
 * item, Back returns to the view before.
 */
export default function AddonPagePerson({ personId, onOpenItem }) {
  return <PersonView personId={personId} onBack={() => useUIStore.getState().stremioGoBack()} onItem={(item) => onOpenItem?.(item)} />;
}
