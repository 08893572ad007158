import UpdateDialog from './UpdateDialog.jsx';
import WhatsNewDialog from './WhatsNewDialog.jsx';
import { useUpdateDialogs } from './updater.js';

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
