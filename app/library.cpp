// The application library: its one export, zozaMain, is compiled in from app/shell.
