// Two checks only: the page's import layers, and the rules of hooks.
import reactHooks from 'eslint-plugin-react-hooks';
import kemra from './eslint/layers.js';

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{js,jsx}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    linterOptions: { reportUnusedDisableDirectives: 'off' },
    plugins: { 'react-hooks': reactHooks, kemra },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'kemra/layers': 'error',
    },
  },
];
