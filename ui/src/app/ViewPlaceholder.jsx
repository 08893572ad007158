import { useTranslation } from 'react-i18next';

/** What a full-screen view shows until its feature is built. */
export default function ViewPlaceholder({ view }) {
  const { t } = useTranslation('nav');
  return (
    <section className="view-placeholder" data-view-placeholder={view} aria-labelledby={`placeholder-${view}`}>
      <h2 id={`placeholder-${view}`}>{t(`viewTitles.${view}`, { defaultValue: view })}</h2>
      <p>{t('viewNotBuilt')}</p>
    </section>
  );
}
