import { LibraryDamageNotice, SyncProgressToast, ToastStack } from '../notices/index.js';
import PopoutPanel from '../popout/PopoutPanel.jsx';

/** The notices in the top layer: toasts, sync progress, the damaged-library notice, the pop-out controller. */
export function HostedNotices({ popout }) {
  return (
    <>
      <ToastStack />
      <SyncProgressToast />
      <LibraryDamageNotice />
      {popout?.isOpen && <PopoutPanel popout={popout} />}
    </>
  );
}
