import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import ChannelScheduleDialog from './ChannelScheduleDialog.jsx';

/** The toolbar button that opens the whole schedule of the selected channel. */
export default function ViewAllProgramsButton({ channel, onCatchup, renderProgramMenu }) {
  const { t } = useTranslation('epg');
  const [open, setOpen] = useState(false);
  if (!channel) return null;
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>{t('schedule.viewAllPrograms')}</button>
      <ChannelScheduleDialog
        open={open}
        channel={channel}
        onClose={() => setOpen(false)}
        onCatchup={onCatchup}
        renderProgramMenu={renderProgramMenu}
      />
    </>
  );
}
