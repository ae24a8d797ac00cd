"""Minimal stand-in for the companion package quorvale.

Only what _vostrel uses of the package lives here: the literal class, the
indirect-reference class, the parser exceptions and the folder of CMap data
files (empty; the data files are the caller's).
"""
