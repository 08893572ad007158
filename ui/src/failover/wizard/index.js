export { default as SmartGroupingWizard } from './SmartGroupingWizard.jsx';
