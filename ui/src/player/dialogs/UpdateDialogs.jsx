import { provideStartupSeams } from '../../bootstrap/seams.js';
import UpdateDialog from './UpdateDialog.jsx';
import WhatsNewDialog from './WhatsNewDialog.jsx';
import { checkForUpdatesAtStart, useUpdateDialogs } from './updater.js';

provideStartupSeams({
  openWhatsNew: (version) => useUpdateDialogs.getState().openWhatsNew(version),
  checkForUpdates: () => checkForUpdatesAtStart(),
});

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
