import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../../epg/index.js';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { formatClock } from '../layout.js';
import '../../kit/dialog.css';
import './menus.css';

/** "start - end" of a programme on the guide's clock. */
export const timeRange = (program, clockFormat) =>
  `${formatClock(toEpochMs(program.start), clockFormat)} - ${formatClock(toEpochMs(program.end), clockFormat)}`;

/**
 * The modal frame of the programme menu's dialogs, on the document body:
 * head with title and close button; Escape cancels; a press on the backdrop
 * cancels only where `closeOnBackdrop` says so.
 */
export default function DialogFrame({ title, subtitle, className = '', onCancel, closeOnBackdrop = false, children, footer }) {
  const { t } = useTranslation('epg');
  useEscapeKey(onCancel, { first: true });
  return createPortal(
    <div className="modal-backdrop" role="presentation" onMouseDown={closeOnBackdrop ? onCancel : undefined}>
      <div
        className={`modal program-dialog ${className}`.trim()}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="dialog-head">
          <div>
            <h3>{title}</h3>
            {subtitle && <div className="dialog-hint">{subtitle}</div>}
          </div>
          <button type="button" className="dialog-close" aria-label={t('programMenu.close')} onClick={onCancel}>✕</button>
        </header>
        <div className="program-dialog-body">{children}</div>
        {footer && <footer className="confirm-buttons program-dialog-foot">{footer}</footer>}
      </div>
    </div>,
    document.body,
  );
}

/** The programme a dialog is about: its title, channel and times. */
export function ProgramSummary({ program, channelName, clockFormat, badges = false }) {
  const times = timeRange(program, clockFormat);
  if (badges) {
    return (
      <div className="program-dialog-summary">
        <div className="program-dialog-badges">
          <span className="program-dialog-badge">{channelName}</span>
          <span className="program-dialog-badge">{times}</span>
        </div>
        <div className="program-dialog-title">{program.title}</div>
      </div>
    );
  }
  return (
    <div className="program-dialog-summary">
      <div className="program-dialog-title">{program.title}</div>
      <div className="dialog-hint">{`${channelName} · ${times}`}</div>
    </div>
  );
}
