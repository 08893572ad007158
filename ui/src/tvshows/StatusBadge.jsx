import { useTranslation } from 'react-i18next';
import { statusTone } from './format.js';

/** A show's TVmaze status on a badge coloured by its kind. */
export default function StatusBadge({ status }) {
  const { t } = useTranslation('tvShows');
  return <span className={`tvcp-status tone-${statusTone(status)}`}>{status || t('calendarPage.unknown')}</span>;
}
