// The score-format library: its exported interface is compiled in from gp/api.
