"""Packing of UEFI firmware-volume contents, written from the Platform
Initialization standard (PI 1.8, volume 2 for dependency expressions, volume 3
for firmware volumes, files and sections), in Python's standard library only.
"""
