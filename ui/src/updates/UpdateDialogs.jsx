import { provideStartupSeams } from '../app/bootstrap/seams.js';
import UpdateDialog from './UpdateDialog.jsx';
import WhatsNewDialog from './WhatsNewDialog.jsx';
import { checkForUpdatesAtStart, useUpdateDialogs } from './updater.js';

provideStartupSeams({ checkForUpdates: () => checkForUpdatesAtStart() });

/** Lets the start-up work open the what's-new panel after a version change. */
export function provideWhatsNewAtStart() {
  provideStartupSeams({ openWhatsNew: (version) => useUpdateDialogs.getState().openWhatsNew(version) });
}

/** The update and what's-new dialogs, opened through their store. */
export default function UpdateDialogs() {
  const dialogs = useUpdateDialogs();
  return (
    <>
      <UpdateDialog isOpen={dialogs.updateOpen} onClose={dialogs.closeUpdate} />
      <WhatsNewDialog isOpen={dialogs.whatsNewOpen} version={dialogs.whatsNewVersion} onClose={dialogs.closeWhatsNew} />
    </>
  );
}
